/*
 * Turns model predictions into the annotation records of a dataset item, for classification,
 * detection and instance-segmentation projects. Each annotation starts from one template with a
 * fresh id, then takes its confidence, category and, for box projects, its COCO box, size and
 * area, with masks for instance segmentation. An invalid box prediction is logged and skipped, so
 * the remaining predictions still produce annotations. update_dataset_items_keys separately copies
 * image sizes to new keys and records each item's split.
 */
#include "auto_annotate/annotations.hpp"

#include <cmath>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/text_form.hpp"
#include "train_export/item_fields.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::auto_annotate {
namespace {

// A number, or text that parses as one (bools are neither).
double as_float(const Json& value, const char* what) {
  // Both kinds lead to a double; any other type, such as null or an object, is a TypeError naming
  // the field.
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parse_float(value.get_ref<const std::string&>());
  throw TypeError(std::string(what) + " must be a number or numeric text, not " + to_repr(value));
}

double as_finite(const Json& value, const char* what) {
  const double number = as_float(value, what);
  // The finiteness test rejects NaN and both infinities, whether given as a number or as text.
  if (!std::isfinite(number)) throw ValueError(std::string(what) + " is not a finite number");
  return number;
}

double optional_finite(const Json& object, const char* key, double fallback) {
  const Json* value = find_key(object, key);
  // Only a missing key gives the fallback; a key that is present with null or a non-numeric value
  // throws.
  return value != nullptr ? as_finite(*value, key) : fallback;
}

std::string category_of(const Json& object) {
  const Json* value = find_key(object, "category");
  if (value == nullptr) return "Unknown";
  // A category that is not a string is kept in its text form, not refused.
  return value->is_string() ? value->get<std::string>() : to_text(*value);
}

// The template every annotation is a copy of; each draws its own id.
Json base_annotation() {
  Json annotation = Json::object();
  // Each call draws a new short id, so two annotations from one prediction list never share the
  // template's id.
  annotation["id"] = generate_short_uuid();
  annotation["segmentation"] = Json::array();
  annotation["isCrowd"] = Json::array({0});
  annotation["height"] = 0.0;
  annotation["width"] = 0.0;
  annotation["center"] = Json::array();
  annotation["area"] = 0.0;
  annotation["masks"] = Json::array();
  annotation["confidence"] = 0.0;
  annotation["bbox"] = Json::array();
  annotation["category"] = "Unknown";
  return annotation;
}

Json classification_annotation(const Json& result) {
  if (!result.is_object()) throw TypeError("Classification prediction_result must be a dictionary");
  Json annotation = base_annotation();
  // The annotation keeps the template's empty box and zero size: a classification has no region.
  annotation["confidence"] = optional_finite(result, "confidence", 0.0);
  annotation["category"] = category_of(result);
  return annotation;
}

// One box prediction as an annotation; raises for an invalid prediction.
Json box_annotation(const Json& prediction, bool with_masks) {
  const Json& box = require_key(prediction, "bounding_box");
  if (!box.is_object()) throw TypeError("bounding_box must be an object, not " + to_repr(box));
  const double x_min = as_finite(require_key(box, "xmin"), "xmin");
  const double y_min = as_finite(require_key(box, "ymin"), "ymin");
  const double x_max = as_finite(require_key(box, "xmax"), "xmax");
  const double y_max = as_finite(require_key(box, "ymax"), "ymax");
  // Equal corners pass, which gives a box of zero width or height and zero area.
  if (x_max < x_min || y_max < y_min) {
    throw ValueError("reversed corners: (" + format_float(x_min) + ", " + format_float(y_min) +
                     ") to (" + format_float(x_max) + ", " + format_float(y_max) + ")");
  }
  const auto bbox = convert_to_mscoco_format(x_min, y_min, x_max, y_max);
  // Finite corners can still be too far apart for a finite size.
  if (!std::isfinite(bbox[2] * bbox[3])) throw ValueError("box size is not a finite number");
  Json annotation = base_annotation();
  annotation["confidence"] = optional_finite(prediction, "confidence", 0.0);
  annotation["bbox"] = bbox;
  annotation["height"] = bbox[3];
  annotation["width"] = bbox[2];
  annotation["area"] = bbox[2] * bbox[3];
  annotation["category"] = category_of(prediction);
  if (with_masks) {
    const Json* masks = find_key(prediction, "masks");
    // "masks" is preferred over "segmentation"; with neither, both fields get an empty list. Both
    // fields hold the same value.
    if (masks == nullptr) masks = find_key(prediction, "segmentation");
    const Json shape = masks != nullptr ? *masks : Json::array();
    annotation["masks"] = shape;
    annotation["segmentation"] = shape;
  }
  return annotation;
}

Json box_annotations(const Json& result, const std::string& project_type) {
  if (!result.is_array()) throw TypeError(project_type + " prediction_result must be a list");
  Json annotations = Json::array();
  const bool with_masks = project_type == kInstanceSegmentation;
  for (const Json& prediction : result) {
    // Entries that are not objects are skipped silently, unlike invalid objects, which are logged.
    if (!prediction.is_object()) continue;
    try {
      annotations.push_back(box_annotation(prediction, with_masks));
    } catch (const Error& error) {
      // Only the library's Error is caught here; any other exception ends the whole list.
      log_warning("Skipping invalid prediction: %s", error.what());
    }
  }
  return annotations;
}

}  // namespace

bool is_known_project_type(const std::string& project_type) {
  // Only these three exact strings are known.
  return project_type == kClassification || project_type == kDetection ||
         project_type == kInstanceSegmentation;
}

std::array<double, 4> convert_to_mscoco_format(double x_min, double y_min, double x_max,
                                               double y_max) {
  // Corners become [x, y, width, height]. Example: (10, 20) to (50, 80) gives [10, 20, 40, 60].
  return {x_min, y_min, x_max - x_min, y_max - y_min};
}

Json& add_dataset_item_annotations(Json& dataset_item, const Json& prediction_result,
                                   const std::string& project_type) {
  try {
    require_type(dataset_item.is_object(), "dataset_item", "a dict");
    if (project_type == kClassification) {
      // The classification result always yields exactly one annotation, replacing any existing
      // ones.
      dataset_item["annotations"] = Json::array({classification_annotation(prediction_result)});
    } else if (project_type == kDetection || project_type == kInstanceSegmentation) {
      dataset_item["annotations"] = box_annotations(prediction_result, project_type);
    } else {
      // An unknown project type leaves the item's annotations as they were and returns normally.
      log_warning("Unknown project type: %s", project_type);
    }
    return dataset_item;
  } catch (const std::exception& error) {
    // URLs are redacted from the message before it is logged, and the exception is rethrown
    // unchanged.
    log_error("Error adding annotations: %s", redact_urls_in_text(error.what()));
    throw;
  }
}

// The item's height, width and area are copied, not moved out of the item: each item keeps its
// original keys and gains image_height, image_width and image_area beside them.
Json& update_dataset_items_keys(Json& dataset_items, const std::string& dataset_version) {
  require_type(dataset_items.is_array(), "dataset_items", "a list");
  for (Json& item : dataset_items) {
    // Read all three before writing, so a missing one leaves the item as it was.
    Json height = require_key(item, "height");
    Json width = require_key(item, "width");
    Json area = require_key(item, "area");
    // A split that get_item_set_type does not find becomes null. Items before a failing one in the
    // list stay updated.
    const auto split = train_export::get_item_set_type(item, dataset_version);
    item["image_height"] = std::move(height);
    item["image_width"] = std::move(width);
    item["image_area"] = std::move(area);
    item["splitType"] = split ? Json(*split) : Json(nullptr);
  }
  return dataset_items;
}

}  // namespace orvane_data_processing::auto_annotate
