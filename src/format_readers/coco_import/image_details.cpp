// The COCO importer's two stages over the per-file reading of coco_file.cpp.

#include <exception>
#include <utility>

#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/coco_import/coco_file.hpp"
#include "format_readers/coco_import/coco_import.hpp"
#include "format_readers/common/annotation_files.hpp"
#include "format_readers/common/details_merge.hpp"
#include "format_readers/common/importer_records.hpp"
#include "format_readers/common/simdjson_values.hpp"
#include "format_readers/common/value_conversions.hpp"
#include "platform/backend_helpers.hpp"

namespace orvane_data_processing::coco_import {
namespace {

// The float polygons of a raw segmentation: its elements that are lists,
// every coordinate a float (checked when the annotation was read).
Json float_polygons(const Json& raw) {
  // A raw segmentation that is not a list gives no polygons. Inside a list, any element that is
  // not itself a list is passed over, so an object-form segmentation gives [] here while masks
  // still keeps it whole.
  Json polygons = Json::array();
  if (!raw.is_array()) return polygons;
  for (const Json& polygon : raw) {
    if (!polygon.is_array()) continue;
    Json coordinates = Json::array();
    coordinates.get_ref<Json::array_t&>().reserve(polygon.size());
    for (const Json& coordinate : polygon) {
      coordinates.push_back(format_readers::value_as_float(coordinate));
    }
    polygons.push_back(std::move(coordinates));
  }
  return polygons;
}

}  // namespace

// The float polygons are rebuilt from masks on every call, so masks is passed twice: once
// converted and once as read.
Json CocoAnnotation::to_json() const {
  return format_readers::annotation_json(id, float_polygons(masks), is_crowd, confidence, bbox, box,
                                         category, masks);
}

Json CocoImageDetails::to_json() const {
  Json record = fields;
  record["split_type"] = split_type;
  record["splitType"] = split_type;
  Json list = Json::array();
  // annotations is dereferenced without a check, so every record needs a list, even an empty one.
  list.get_ref<Json::array_t&>().reserve(annotations->size());
  for (const CocoAnnotation& annotation : *annotations) list.push_back(annotation.to_json());
  record["annotations"] = std::move(list);
  // Without a size the three image_* keys are not written, and an image field of the same name
  // stays as read.
  if (size) {
    record["image_height"] = size->height;
    record["image_width"] = size->width;
    record["image_area"] = size->area;
  }
  return record;
}

// A failure is caught per file and logged under the escaped path. The walk then moves on, and the
// records the file added before failing stay in the map.
CocoDetailsMap get_msococo_images_details(const std::vector<std::string>& annotation_files) {
  CocoDetailsMap details;
  format_readers::read_each_annotation_file(
      annotation_files, "annotation", [&](const std::string& path, const std::string& shown_path) {
        try {
          read_coco_text(format_readers::read_json_text(path), path, details);
        } catch (const std::exception& error) {
          log_error("Error processing file %s: %s", shown_path, escape_unprintable(error.what()));
        }
      });
  return details;
}

Json add_mscoco_dataset_items_details(Json batch_dataset_items,
                                      const CocoDetailsMap& images_details) {
  const auto find_details = [&images_details](const Json& item) {
    const Json* location = find_key(item, "fileLocation");
    const Json* filename = find_key(item, "filename");
    // A missing fileLocation passes a null Json to the split lookup, and a missing filename
    // becomes the text None. For example, an item holding only filename a.jpg looks up the null
    // location's split followed by /a.jpg.
    format_readers::DetailsMatch match{
        platform::get_corresponding_split_type(location == nullptr ? Json() : *location) + "/" +
            (filename == nullptr ? std::string("None") : to_text(*filename)),
        std::nullopt};
    if (const CocoImageDetails* details = images_details.find(match.key)) {
      // Details are turned to JSON per item, so items that share one key each get their own copy.
      match.details = details->to_json();
    }
    return match;
  };
  return format_readers::merge_details_into_items(
      std::move(batch_dataset_items),
      format_readers::MergeRule{find_details, format_readers::Completeness::sizes_present,
                                /*skip_empty_items=*/true});
}

}  // namespace orvane_data_processing::coco_import
