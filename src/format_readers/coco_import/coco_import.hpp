#pragma once
// The COCO importer (input type "mscoco"; library coco_import).
//
// Stage one, get_msococo_images_details: every annotation file is parsed
// whole (simdjson) and joined through hash indexes (images by id,
// categories by id, annotations grouped by lookup key) into one record per
// image object, keyed "split/file_name", the split being that of the
// annotation file's path. A later record under a key replaces the earlier
// one in its place. A bad annotation or category costs only itself; a file
// that is no JSON, holds no images or fails otherwise is logged and passed
// over. A leading byte-order mark is skipped.
//
// Stage two, add_mscoco_dataset_items_details: each item finds its details
// under the split of its fileLocation, "/", and its filename, and takes a
// copy of them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "format_readers/common/box_geometry.hpp"
#include "format_readers/common/details_index.hpp"

namespace orvane_data_processing::coco_import {

// One annotation as read. The file's raw `segmentation` is kept once, as
// `masks`; the record's `segmentation` (its polygons in floats) is derived
// from it when the record is written.
struct CocoAnnotation {
  std::string id;
  Json masks;     // the raw segmentation; [] when absent
  Json is_crowd;  // a list of floats (integer 0 for an element that is no number)
  double confidence = 0.0;
  std::array<double, 4> bbox{};
  format_readers::BoxProperties box;  // area: the file's own when given
  std::string category;

  // The eleven canonical keys.
  Json to_json() const;
};

struct ImageSize {
  std::int64_t height = 0;
  std::int64_t width = 0;
  std::int64_t area = 0;
};

struct CocoImageDetails {
  Json fields;  // the image object's fields as read, in file order
  std::string split_type;
  // Shared by the images of one file that have the same key.
  std::shared_ptr<const std::vector<CocoAnnotation>> annotations;
  std::optional<ImageSize> size;  // when the image has a height and a width

  // The fields, then split_type, splitType, annotations and, with a size,
  // image_height, image_width and image_area (a field of the image bearing
  // one of these names takes the new value in its place).
  Json to_json() const;
};

using CocoDetailsMap = format_readers::DetailsIndex<CocoImageDetails>;

CocoDetailsMap get_msococo_images_details(const std::vector<std::string>& annotation_files);

// Merges the details into each item of the batch and returns
// {"sample_details": item, "is_complete": bool} per kept item; complete when
// image_height and image_width are both present. Empty items are passed
// over silently; an item whose key has no details is left out with the
// warning "'<key>' not found in images_details".
Json add_mscoco_dataset_items_details(Json batch_dataset_items,
                                      const CocoDetailsMap& images_details);

}  // namespace orvane_data_processing::coco_import
