#pragma once
// What the two Labelbox importers (boxes and radio classes) share: the
// per-image details read from an NDJSON export, the first stage's course
// (files, entry fields, split, image key, repeated keys, summary) with the
// annotations of an entry read by the importer, the second stage (details
// merged into items) and the local-file step.
//
// Image key: the text form of the entry's `data_row.external_id` (a text as
// it is, a whole number in digits, null as "None"; "unknown" when absent);
// an item is found under the text form of its `filename`, so an item
// created under the export's external id meets its details.
//
// Entries that share an image key make one record: the first entry's
// split, file name and URL, every entry's annotations in file order, and
// the first size any of them gives. An entry that fails adds nothing, its
// class counts included.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "format_readers/common/box_geometry.hpp"
#include "format_readers/common/details_index.hpp"
#include "format_readers/common/importer_records.hpp"

namespace simdjson::dom {
class element;
}

namespace orvane_data_processing::format_readers {

// One annotation of an export: a box (its geometry kept) or a class answer
// (no geometry: empty "bbox" and "center", zero "height", "width", "area").
struct LabelboxAnnotation {
  std::string id;
  std::string category;
  std::optional<std::array<double, 4>> bbox;
  BoxProperties box;

  Json to_json() const;
};

// The size an export gives an image, as read, with height x width.
struct LabelboxImageSize {
  Json height;
  Json width;
  Json area;
};

struct LabelboxImageDetails {
  std::string split_type;
  Json file_name;  // the external id as read
  Json image_url;  // the row data as read
  std::vector<LabelboxAnnotation> annotations;
  std::optional<LabelboxImageSize> size;

  // "splitType", "file_name", "image_url", "annotations" and, with a size,
  // "image_height", "image_width", "image_area".
  Json to_json() const;
};

using LabelboxDetailsMap = DetailsIndex<LabelboxImageDetails>;

// The first stage's three results.
struct LabelboxDetails {
  LabelboxDetailsMap images_details;
  Json missing_annotations = Json::array();  // nothing fills it
  ClasswiseSplitCounts classwise_splits;
};

// Appends the annotations of one export entry (an object) to `annotations`;
// raises when the entry cannot be read (the entry then fails as a whole).
using LabelboxAnnotationReader =
    std::function<void(simdjson::dom::element entry, std::vector<LabelboxAnnotation>& annotations)>;

// The split of an image URL: the first segment of its path that is "train",
// "val" or "test" exactly, else "unassigned". ValueError for text that is
// no URL.
std::string labelbox_split_type(std::string_view row_data);

// Reads every export file in order. Logs "Processing %s annotation files",
// per file "\nProcessing file %s/%s: %s" (debug) or "File not found: %s",
// per failed entry "Error processing entry: %s", then the summary. Raises
// what reading an existing file raises (not UTF-8, a folder).
LabelboxDetails read_labelbox_details(const std::vector<std::string>& annotation_files,
                                      const LabelboxAnnotationReader& read_annotations);

// The second stage: each item takes a copy of the details found under the
// text form of its `filename` ("None" when absent) and is complete when the
// details hold "image_height" and "image_width" (0 counts). Items without
// details are left out with "'%s' not found in images_details".
Json add_labelbox_items_details(Json batch_dataset_items, const LabelboxDetailsMap& images_details);

// The local-file step: each entry that is not complete gets `local_file_path`
// = base + "/images/" + the text form of its `filename`, the image fetched
// from its `image_url` first when nothing is there ("Image not found, will
// download it: %s"). A file name that is not one path component is refused
// (ValueError), like a failed download. Returns the entries in order.
Json add_labelbox_local_file_paths(Json batch_dataset_items, const std::string& base_dataset_path);

}  // namespace orvane_data_processing::format_readers
