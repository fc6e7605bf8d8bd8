// The Pascal VOC importer's two stages over VocReader.

#include <algorithm>
#include <utility>

#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/common/details_merge.hpp"
#include "format_readers/voc_import/voc_import.hpp"
#include "format_readers/voc_import/voc_reader.hpp"

namespace orvane_data_processing::voc_import {
namespace {

// A split list is a .txt path in any letter case under ImageSets/Main, with backslashes read as
// slashes first: 'VOC\ImageSets\Main\val.txt' qualifies, while 'imagesets/main/val.txt' does not,
// because the directory match keeps its case.
bool is_split_list(const std::string& path) {
  if (!format_readers::ascii_lower(path).ends_with(".txt")) return false;
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return slashed.find("ImageSets/Main") != std::string::npos;
}

// Paths go into the debug log with their unprintable characters escaped.
Json path_list(const std::vector<std::string>& paths) {
  Json list = Json::array();
  for (const std::string& path : paths) list.push_back(escape_unprintable(path));
  return list;
}

}  // namespace

Json VocImageDetails::to_json() const {
  Json record(Json::value_t::object);
  // A dimensions-only record stops at its name and split and has no annotations list; the full
  // record below puts splitType before file_name.
  if (dimensions_only) {
    record["file_name"] = file_name;
    record["splitType"] = split_type;
    return record;
  }
  record["splitType"] = split_type;
  record["file_name"] = file_name;
  if (image_height) record["image_height"] = *image_height;
  if (image_width) record["image_width"] = *image_width;
  if (image_area) record["image_area"] = *image_area;
  Json list = Json::array();
  list.get_ref<Json::array_t&>().reserve(annotations.size());
  for (const auto& annotation : annotations) list.push_back(annotation.to_json());
  record["annotations"] = std::move(list);
  return record;
}

VocImageDetailsResult get_pascalvoc_image_details(
    const std::vector<std::string>& annotation_files) {
  log_info("Processing %s annotation files", annotation_files.size());
  if (annotation_files.empty()) {
    log_warning("No annotation files provided");
    return {};
  }
  std::vector<std::string> xml_files;
  std::vector<std::string> split_lists;
  for (const std::string& path : annotation_files) {
    // Only .xml paths (any case) and split lists are kept; every other path is passed over without
    // a log line.
    if (format_readers::ascii_lower(path).ends_with(".xml")) {
      xml_files.push_back(path);
    } else if (is_split_list(path)) {
      split_lists.push_back(path);
    }
  }
  log_debug("Processing %s XML files: %s", xml_files.size(), path_list(xml_files));
  log_debug("Processing %s TXT files: %s", split_lists.size(), path_list(split_lists));

  VocReader reader;
  // Split lists must be read before any XML file, because each image looks up its split at the
  // moment it is read; an image read before its list would stay 'unassigned'.
  for (const std::string& path : split_lists) reader.read_split_list(path);
  log_info("Processing %s XML files to extract annotations", xml_files.size());
  for (const std::string& path : xml_files) reader.read_xml_file(path);
  return reader.finish();
}

Json add_pascalvoc_dataset_items_details(Json batch_dataset_items,
                                         const VocDetailsMap& images_details) {
  const auto find_details = [&images_details](const Json& item) {
    // An item without a filename is looked up under the key 'None', so it matches only a record
    // stored under that name.
    const Json* filename = find_key(item, "filename");
    format_readers::DetailsMatch match{
        filename == nullptr ? std::string("None") : to_text(*filename), std::nullopt};
    if (const VocImageDetails* details = images_details.find(match.key)) {
      // Each match gets a fresh record from to_json, so items never share the stored details.
      match.details = details->to_json();
    }
    return match;
  };
  return format_readers::merge_details_into_items(
      std::move(batch_dataset_items),
      format_readers::MergeRule{find_details, format_readers::Completeness::sizes_hold_values});
}

}  // namespace orvane_data_processing::voc_import
