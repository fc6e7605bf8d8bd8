/*
 * Reads a Pascal VOC dataset with pugixml into per-image records, keeping state across calls.
 * Split lists first fill an id-to-split map. Each XML file is then parsed and its single root
 * element found, and read_image builds that image's record, counting every object under its
 * category and split. An image with objects goes to the complete records and one without goes to
 * the missing-annotation list; when the size does not read, a dimensions-only record is also kept.
 * Every failure inside a file is caught and logged in read_parsed, so one bad file never stops the
 * reading of the others.
 */
#include "format_readers/voc_import/voc_reader.hpp"

#include <exception>
#include <pugixml.hpp>
#include <utility>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_text.hpp"

namespace orvane_data_processing::voc_import {
namespace {

// A document that is not well-formed XML; what() is the parser's text.
class XmlParseError : public ValueError {
 public:
  using ValueError::ValueError;
};

// Leading white-space text is kept, as people wrote it.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

// The document element of a parsed document; parse errors (several roots
// or none included) as XmlParseError, read failures as IoError.
pugi::xml_node document_element(const pugi::xml_document& document,
                                const pugi::xml_parse_result& result, const std::string& path) {
  // Statuses fall into three kinds. A missing file and a read failure (with the path in the
  // message) are told apart from every other status, which is taken as malformed XML and reported
  // with its byte offset.
  switch (result.status) {
    case pugi::status_ok:
      break;
    case pugi::status_file_not_found:
      throw FileNotFoundError(path);
    case pugi::status_io_error:
    case pugi::status_out_of_memory:
    case pugi::status_internal_error:
      throw IoError(std::string(result.description()) + ": '" + path + "'");
    default:
      throw XmlParseError(std::string(result.description()) + " at offset " +
                          std::to_string(result.offset));
  }
  pugi::xml_node root;
  // Only element children count, so comments and declarations around the root are allowed; a
  // second element is refused.
  for (const pugi::xml_node node : document.children()) {
    if (node.type() != pugi::node_element) continue;
    if (root) throw XmlParseError("junk after document element");
    root = node;
  }
  if (!root) throw XmlParseError("no element found");
  return root;
}

pugi::xml_node require_child(pugi::xml_node parent, const char* name) {
  const pugi::xml_node child = parent.child(name);
  if (!child) {
    throw KeyError(std::string(name) + " element missing in " + std::string(parent.name()));
  }
  return child;
}

// An element's text: the character data before its first child element,
// nothing when there is none.
std::optional<std::string> text_of(pugi::xml_node element) {
  std::optional<std::string> text;
  // Text and CDATA pieces are joined until the first other child, so in
  // '<name>ca<![CDATA[t]]><x/>dog</name>' the text is 'cat'. An element with no leading text
  // yields nothing, not an empty string.
  for (const pugi::xml_node node : element.children()) {
    if (node.type() != pugi::node_pcdata && node.type() != pugi::node_cdata) break;
    text = text.value_or("") + node.value();
  }
  return text;
}

std::string require_text(pugi::xml_node element) {
  std::optional<std::string> text = text_of(element);
  if (!text) throw ValueError(std::string(element.name()) + " element has no text");
  return std::move(*text);
}

// Width and height, or nothing when either text is missing or no integer.
std::optional<std::pair<std::int64_t, std::int64_t>> read_size(pugi::xml_node size) {
  // A missing width or height element throws KeyError and loses the image. Elements that are
  // present but whose text does not read only make the size absent.
  const pugi::xml_node width = require_child(size, "width");
  const pugi::xml_node height = require_child(size, "height");
  const auto read = [](pugi::xml_node element) -> std::optional<std::int64_t> {
    const std::optional<std::string> text = text_of(element);
    if (!text) return std::nullopt;
    try {
      return parse_int(*text);
    } catch (const ValueError&) {
      return std::nullopt;
    }
  };
  const auto width_value = read(width);
  if (!width_value) return std::nullopt;
  const auto height_value = read(height);
  if (!height_value) return std::nullopt;
  return std::pair{*width_value, *height_value};
}

}  // namespace

void VocReader::read_split_list(const std::string& path) {
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the base name.
  // 'ImageSets/Main/val.txt' and 'val.txt' both give the split 'val'.
  const std::string_view base_name = std::string_view(path).substr(path.rfind('/') + 1);
  const std::string split = path_splitext(base_name).first;
  if (split != "train" && split != "val" && split != "test") return;
  if (!format_readers::path_exists(path)) {
    log_error("File not found: %s", escape_unprintable(path));
    return;
  }
  try {
    const auto text = format_readers::AnnotationText::read(path);
    for (const std::string_view line : format_readers::split_lines(text.text())) {
      // Each stripped line names one image id. A later list overrides an earlier one for the same
      // id, and a blank line maps the empty id.
      split_mapping_.insert_or_assign(std::string(format_readers::strip_whitespace(line)), split);
    }
  } catch (const std::exception& error) {
    log_error("Error processing file %s: %s", escape_unprintable(path),
              escape_unprintable(error.what()));
  }
}

void VocReader::read_xml_file(const std::string& path) {
  // The existence check logs a missing file without throwing.
  if (!format_readers::path_exists(path)) {
    log_error("File not found: %s", escape_unprintable(path));
    return;
  }
  pugi::xml_document document;
  read_parsed(document, document.load_file(path.c_str(), kParseOptions, pugi::encoding_auto), path);
}

void VocReader::read_xml_bytes(std::string_view bytes, const std::string& path) {
  pugi::xml_document document;
  read_parsed(document,
              document.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto),
              path);
}

void VocReader::read_parsed(const pugi::xml_document& document,
                            const pugi::xml_parse_result& result, const std::string& path) {
  // XmlParseError is caught first, so malformed XML gets its own message; any other exception,
  // whether from the parser status or from read_image, gets the generic one.
  try {
    read_image(document_element(document, result, path));
  } catch (const XmlParseError& error) {
    log_error("Error parsing XML %s: %s", escape_unprintable(path), error.what());
  } catch (const std::exception& error) {
    log_error("Error processing file %s: %s", escape_unprintable(path),
              escape_unprintable(error.what()));
  }
}

void VocReader::read_image(pugi::xml_node root) {
  VocImageDetails image;
  // A missing filename element or text aborts the image. The split is looked up by the file name's
  // stem: '000123.jpg' looks for id '000123', and an id found in no list is 'unassigned'.
  image.file_name = require_text(require_child(root, "filename"));
  const std::string image_id = path_splitext(image.file_name).first;
  const auto split = split_mapping_.find(image_id);
  image.split_type = split == split_mapping_.end() ? "unassigned" : split->second;

  if (const auto size = read_size(require_child(root, "size"))) {
    const auto [width, height] = *size;
    image.image_width = width;
    image.image_height = height;
    // A zero side leaves the area absent. Otherwise the product must fit in 64 bits or the image
    // is refused with ValueError; 640 x 480 stores 307200.
    if (width != 0 && height != 0) {
      std::int64_t area = 0;
      if (__builtin_mul_overflow(width, height, &area)) {
        throw ValueError("image area " + std::to_string(width) + " x " + std::to_string(height) +
                         " is out of the 64-bit range");
      }
      image.image_area = area;
    }
  } else {
    // finish uses this record only when no complete record holds the same name.
    VocImageDetails dimensions_only;
    dimensions_only.file_name = image.file_name;
    dimensions_only.split_type = image.split_type;
    dimensions_only.dimensions_only = true;
    missing_dimensions_.store(image.file_name, std::move(dimensions_only));
  }

  for (const pugi::xml_node object : root.children("object")) {
    // Every object needs a name and a bndbox element, and each corner needs text that parses as a
    // float; any failure aborts the whole image.
    const pugi::xml_node name = require_child(object, "name");
    std::optional<std::string> category = text_of(name);
    if (!category) {
      log_warning("An object in the annotation of %s has a name without text: its category is ''",
                  escape_unprintable(image.file_name));
      category.emplace();
    }
    const pugi::xml_node box = require_child(object, "bndbox");
    std::array<double, 4> corners{};
    const char* corner_names[] = {"xmin", "ymin", "xmax", "ymax"};
    for (std::size_t i = 0; i < corners.size(); ++i) {
      corners[i] = parse_float(require_text(require_child(box, corner_names[i])));
    }
    const PascalBoxProperties properties = calculate_pascal_bbox_properties(corners);
    format_readers::AnnotationRecord record;
    record.id = generate_short_uuid();
    record.bbox = properties.bbox;
    record.box = properties.properties;
    record.category = *category;
    image.annotations.push_back(std::move(record));
    // The category is registered, then counted once per object under the image's split.
    classwise_splits_.add_category(*category);
    classwise_splits_.count(*category, image.split_type);
  }

  // An image without objects is listed by name only and keeps no complete record, whatever its
  // size.
  if (image.annotations.empty()) {
    missing_annotations_.push_back(image.file_name);
  } else {
    std::string key = image.file_name;
    complete_images_.store(std::move(key), std::move(image));
  }
}

VocImageDetailsResult VocReader::finish() {
  log_info("\nFinal summary:");
  log_info("Complete images: %s", complete_images_.size());
  log_info("Missing annotations: %s", missing_annotations_.size());
  log_info("Missing dimensions: %s", missing_dimensions_.size());
  VocImageDetailsResult result;
  result.images_details = std::move(complete_images_);
  // An image without objects whose size did not read still reaches the
  // second stage, so the import measures it; one with objects keeps them.
  for (auto& [key, record] : missing_dimensions_) {
    if (!result.images_details.contains(key)) result.images_details.store(key, record);
  }
  result.missing_annotations = std::move(missing_annotations_);
  result.classwise_splits = std::move(classwise_splits_);
  return result;
}

}  // namespace orvane_data_processing::voc_import
