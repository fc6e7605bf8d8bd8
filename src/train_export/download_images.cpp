#include "train_export/download_images.hpp"

#include <filesystem>
#include <opencv2/imgcodecs.hpp>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"
#include "train_export/item_fields.hpp"
#include "train_export/stage_support.hpp"
#include "train_export/video/image_signature.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

bool is_exported_split(const std::string& split) {
  return split == "train" || split == "test" || split == "val";
}

const std::string& required_text(const Json& item, const char* key) {
  const Json* value = find_key(item, key);
  if (value == nullptr) throw KeyError(key);
  require_type(value->is_string(), key, "a str");
  return value->get_ref<const std::string&>();
}

// Why the file at `path` is no image, or nothing when it is one. A known
// image signature is enough (a GIF is an image although this OpenCV cannot
// decode it); without one, a format OpenCV reads (TIFF, ...) still counts.
std::optional<std::string> not_an_image(const std::string& path) {
  if (std::filesystem::file_size(path) == 0) return "downloaded file is empty";
  switch (classify_signature(read_signature_bytes(path))) {
    case FileSignature::image:
      return std::nullopt;
    case FileSignature::html:
      return "downloaded an HTML page instead of an image";
    case FileSignature::unknown:
      break;
  }
  if (cv::haveImageReader(path)) return std::nullopt;
  return "downloaded file is not an image";
}

// Downloads to `path` and keeps the file only when it is an image: an error
// page served with a 200 status must not end up in a training set.
void download_image(const std::string& url, const std::string& path) {
  platform::download_file(url, path);
  if (const auto reason = not_an_image(path)) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    throw ValueError(*reason);
  }
}

void log_skipped(const Json& item) {
  log_warning("Skipping download for %s - Invalid path or missing URL",
              field_text(item, "filename"));
}

}  // namespace

std::optional<std::string> get_image_path(const std::string& base_dataset_path,
                                          const Json& dataset_item, const std::string& input_format,
                                          const std::string& dataset_version) {
  require_type(dataset_item.is_object(), "dataset_item", "a mapping");
  const std::optional<std::string> split = get_item_set_type(dataset_item, dataset_version);
  const std::string file_name = path_basename(required_text(dataset_item, "filename"));
  if (!split || !is_exported_split(*split) || !is_safe_component(file_name)) return std::nullopt;

  std::string folder;
  if (lower_case(input_format).find("imagenet") != std::string::npos) {
    const std::optional<std::string> category = get_category_name(dataset_item, dataset_version);
    if (!category || !is_safe_component(*category)) return std::nullopt;
    folder = safe_join(base_dataset_path, {"images", *split, *category});
  } else {
    folder = safe_join(base_dataset_path, {"images", *split});
  }
  make_folders(folder);
  return path_join({folder, file_name});
}

Json download_images(Json dataset_items, const std::string& input_format,
                     const std::string& base_dataset_path, const std::string& dataset_version,
                     ClaimedPaths& claimed_paths) {
  require_type(dataset_items.is_array(), "dataset_items", "a list");
  Json downloaded = Json::array();
  for (Json& item : dataset_items) {
    try {
      const std::optional<std::string> path =
          get_image_path(base_dataset_path, item, input_format, dataset_version);
      const Json* url = find_key(item, "fileLocation");
      if (!path || path->empty() || url == nullptr || !platform::is_truthy(*url)) {
        log_skipped(item);
        continue;
      }
      // An address of another kind is an error of the item, not a skip.
      require_type(url->is_string(), "fileLocation", "a str");
      if (!claimed_paths.claim(*path)) {
        log_warning("Skipping download for %s - %s is already taken by another item",
                    field_text(item, "filename"), escape_unprintable(*path));
        continue;
      }
      download_image(url->get_ref<const std::string&>(), *path);
      downloaded.push_back(std::move(item));
    } catch (const std::exception& error) {
      log_error("Error downloading image %s: %s", field_text(item, "filename"),
                loggable_error(error));
    }
  }
  return downloaded;
}

}  // namespace orvane_data_processing::train_export
