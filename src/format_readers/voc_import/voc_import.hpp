#pragma once
// The Pascal VOC importer (input type "pascalvoc"; library voc_import).
//
// Stage one, get_pascalvoc_image_details: the split lists under
// "ImageSets/Main" (train.txt, val.txt, test.txt) give each image id its
// split; every XML annotation file gives one image, keyed by its
// "filename" text, with its size and one annotation per "object" (corner
// boxes into COCO form). Files without objects are listed as missing
// annotations; objects are counted per category and split. A bad file is
// logged and passed over; an XML parse error is told apart.
//
// An image whose size does not read keeps its record and annotations
// without the size keys (the import measures it); one without objects
// whose size does not read gets the record {"file_name", "splitType"}.
//
// Stage two, add_pascalvoc_dataset_items_details: each item finds its
// details by its filename and takes a copy of them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "format_readers/common/details_index.hpp"
#include "format_readers/common/importer_records.hpp"
#include "format_readers/voc_import/pascal_box.hpp"

namespace orvane_data_processing::voc_import {

struct VocImageDetails {
  std::string split_type;
  std::string file_name;
  // Absent when the size does not read; the area also when a side is 0.
  std::optional<std::int64_t> image_height, image_width, image_area;
  std::vector<format_readers::AnnotationRecord> annotations;
  // The record of an image without objects whose size does not read:
  // {"file_name", "splitType"} only.
  bool dimensions_only = false;

  // {"splitType", "file_name", "image_height", "image_width", "image_area",
  // "annotations"} without the absent ones.
  Json to_json() const;
};

using VocDetailsMap = format_readers::DetailsIndex<VocImageDetails>;

struct VocImageDetailsResult {
  VocDetailsMap images_details;
  std::vector<std::string> missing_annotations;
  format_readers::ClasswiseSplitCounts classwise_splits;
};

VocImageDetailsResult get_pascalvoc_image_details(const std::vector<std::string>& annotation_files);

// Merges the details into each item of the batch and returns
// {"sample_details": item, "is_complete": bool} per kept item; complete when
// image_height and image_width hold values that are not null. An item whose
// filename has no details is left out with the warning "'<key>' not found
// in images_details".
Json add_pascalvoc_dataset_items_details(Json batch_dataset_items,
                                         const VocDetailsMap& images_details);

}  // namespace orvane_data_processing::voc_import
