#pragma once
// Model predictions turned into an item's annotations, and the item keys the
// backend update needs.
//
// An annotation of the labelling form has exactly these eleven keys, in this
// order: `id`, `segmentation`, `isCrowd`, `height`, `width`, `center`,
// `area`, `masks`, `confidence`, `bbox`, `category`. Every annotation gets
// an id of its own; `isCrowd` is [0]; `center` stays empty.

#include <array>
#include <string>

#include "core/json.hpp"

namespace orvane_data_processing::auto_annotate {

inline constexpr const char* kClassification = "classification";
inline constexpr const char* kDetection = "detection";
inline constexpr const char* kInstanceSegmentation = "instance_segmentation";

// One of the three project types the conversion knows.
bool is_known_project_type(const std::string& project_type);

// Corners (x min, y min, x max, y max) to [x min, y min, width, height].
// Nothing is rounded, clamped or checked.
std::array<double, 4> convert_to_mscoco_format(double x_min, double y_min, double x_max,
                                               double y_max);

// Replaces the item's `annotations` by those of `prediction_result`, in the
// form `project_type` asks for, and returns the item:
// - "classification": the result must be an object; one annotation with its
//   `category` ("Unknown" when absent) and finite `confidence` (0.0).
// - "detection", "instance_segmentation": the result must be a list; each
//   object in it with a `bounding_box` of finite corners in order becomes
//   one annotation (instance segmentation also takes `masks`, else
//   `segmentation`, into both keys). A prediction that is not an object is
//   skipped silently; an invalid one with the warning "Skipping invalid
//   prediction: <reason>".
// - any other type: the warning "Unknown project type: <type>", the item
//   stays as it was.
// A result of the wrong form, or a classification confidence that is not a
// finite number, raises after "Error adding annotations: <reason>".
Json& add_dataset_item_annotations(Json& dataset_item, const Json& prediction_result,
                                   const std::string& project_type);

// Adds to each item `image_height`, `image_width`, `image_area` (copies of
// `height`, `width`, `area`) and `splitType` (its split in the version, null
// when stored as null). A missing key raises KeyError at that item; the
// items before it keep their new keys.
Json& update_dataset_items_keys(Json& dataset_items, const std::string& dataset_version);

}  // namespace orvane_data_processing::auto_annotate
