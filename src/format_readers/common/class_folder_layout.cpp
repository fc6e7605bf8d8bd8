/*
 * Turns an item's storage address into its class folder, and builds the class-folder importers'
 * per-item details. The address is first reduced to its layout path: url_prefix_length finds a
 * scheme and authority, and layout_path drops the query and fragment and percent-decodes the rest.
 * That path is then normalised, and class_folder_of_address takes the component just before the
 * file name. class_folder_item_details joins that class with the split the platform reads from the
 * unchanged path, plus one annotation without geometry.
 */
#include "format_readers/common/class_folder_layout.hpp"

#include <cctype>
#include <optional>
#include <utility>

#include "core/http_client.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::format_readers {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes each %XY whose two following characters are hex digits into one byte. Anything else,
// such as '%2' at the end or '%zz', is copied as written, so 'air%20drumming' becomes 'air
// drumming'.
std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] == '%' && index + 2 < text.size() && hex_value(text[index + 1]) >= 0 &&
        hex_value(text[index + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[index + 1]) * 16 + hex_value(text[index + 2]));
      index += 2;
    } else {
      out += text[index];
    }
  }
  return out;
}

// The length of "scheme://authority" when the text starts with one.
std::optional<std::size_t> url_prefix_length(std::string_view text) {
  const std::size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return std::nullopt;
  }
  for (std::size_t index = 0; index < colon; ++index) {
    const auto c = static_cast<unsigned char>(text[index]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  const std::size_t path_start = text.find_first_of("/?#", colon + 3);
  return path_start == std::string_view::npos ? text.size() : path_start;
}

// The path text whose components name split and class folders.
std::string layout_path(std::string_view address) {
  const std::optional<std::size_t> prefix = url_prefix_length(address);
  if (!prefix) return std::string(address);
  std::string_view path = address.substr(*prefix);
  path = path.substr(0, path.find_first_of("?#"));
  std::string decoded = percent_decoded(path);
  // Escapes that decode to bytes other than UTF-8 are kept as written, so
  // class names stay text.
  try {
    require_utf8(decoded);
  } catch (const ValueError&) {
    decoded.assign(path);
  }
  return std::string(address.substr(0, *prefix)) + decoded;
}

}  // namespace

std::string class_folder_of_address(std::string_view address) {
  const std::string normalised = path_normalize(layout_path(address));
  // For the normalised text 'data/train/cat/1.jpg', the last '/' is at 14 and the one before it at
  // 10, giving 'cat'. 'a/cat.jpg' has no earlier '/', so the class starts at 0 and is 'a'.
  const std::size_t last = normalised.rfind('/');
  if (last == std::string::npos || last == 0) return {};  // no folder before the file
  const std::size_t before = normalised.rfind('/', last - 1);
  const std::size_t start = before == std::string::npos ? 0 : before + 1;
  return normalised.substr(start, last - start);
}

Json class_annotation_json(std::string id, std::string category) {
  // Keys go in the same canonical order that annotation_json uses, with every geometry value empty
  // or zero.
  Json annotation = Json::object();
  annotation["id"] = std::move(id);
  annotation["segmentation"] = Json::array();
  annotation["isCrowd"] = Json::array();
  annotation["confidence"] = 0.0;
  annotation["bbox"] = Json::array();
  annotation["height"] = 0.0;
  annotation["width"] = 0.0;
  annotation["center"] = Json::array();
  annotation["area"] = 0.0;
  annotation["category"] = std::move(category);
  annotation["masks"] = Json::array();
  return annotation;
}

ClassFolderDetails class_folder_item_details(std::string_view image_path) {
  const std::string path(image_path);
  ClassFolderDetails details;
  // The split comes from the path as given, not from the decoded layout path.
  details.split_type = platform::get_corresponding_split_type(path);
  details.category = class_folder_of_address(path);
  details.annotations =
      Json::array({class_annotation_json(generate_short_uuid(), details.category)});
  if (details.split_type == "unassigned") {
    log_warning("No split type for image: %s, category: %s",
                escape_unprintable(redact_urls_in_text(path)),
                escape_unprintable(details.category));
  }
  return details;
}

void log_debug_redacted(std::string_view format, const Json& value) {
  // Checked first, so the text form of a large value is only built when a debug line will be
  // written.
  if (!spdlog::should_log(spdlog::level::debug)) return;
  log_debug(format, redact_urls_in_text(to_text(value)));
}

}  // namespace orvane_data_processing::format_readers
