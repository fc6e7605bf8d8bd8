/*
 * Converts YOLO annotations into pixel COCO boxes for three callers: a single box, every
 * annotation of a video update body, and the annotations of an imported image item. All three go
 * through to_pixels, which unpacks exactly four numbers and scales them by the image size in
 * BoxNumber arithmetic. converted_annotation then rebuilds each annotation around the result,
 * reading its keys through member so that a missing key or a non-mapping fails with a named error.
 */
#include "format_readers/yolo_import/box_conversion.hpp"

#include <string>
#include <utility>

#include "core/errors.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/box_geometry.hpp"

namespace orvane_data_processing::yolo_import {
namespace {

using format_readers::BoxNumber;

// The value at `key` of a mapping; anything else is refused by its kind first.
const Json& member(const Json& object, const char* key) {
  require_type(object.is_object(), key, "read from a mapping");
  return require_key(object, key);
}

// Shares the const lookup; the reference given back points into the caller's own non-const object.
Json& member(Json& object, const char* key) {
  return const_cast<Json&>(member(std::as_const(object), key));
}

// A box in pixels: its top-left corner plus its sides.
struct PixelBox {
  BoxNumber x_min, y_min, width, height;

  Json center() const {
    return Json::array({(x_min + width.half()).to_json(), (y_min + height.half()).to_json()});
  }
};

PixelBox to_pixels(const Json& yolo_bbox, const Json& img_width, const Json& img_height) {
  // The checks run in a fixed order, first the kind, then too few values, then too many, each with
  // its own message, and all before any value is read.
  if (!yolo_bbox.is_array()) {
    throw TypeError("cannot unpack non-iterable " + json_type_name(yolo_bbox) + " object");
  }
  if (yolo_bbox.size() < 4) {
    throw ValueError("not enough values to unpack (expected 4, got " +
                     std::to_string(yolo_bbox.size()) + ")");
  }
  if (yolo_bbox.size() > 4) throw ValueError("too many values to unpack (expected 4)");
  const BoxNumber x_center = BoxNumber::from_json(yolo_bbox[0]);
  const BoxNumber y_center = BoxNumber::from_json(yolo_bbox[1]);
  const BoxNumber width = BoxNumber::from_json(yolo_bbox[2]);
  const BoxNumber height = BoxNumber::from_json(yolo_bbox[3]);
  const BoxNumber image_width = BoxNumber::from_json(img_width);
  const BoxNumber image_height = BoxNumber::from_json(img_height);
  // The corner is the centre minus half the side, scaled. [0.5, 0.5, 0.5, 0.25] on a 200 x 100
  // image gives x_min 50, y_min 37.5, width 100 and height 25, so the centre is [100, 50] and the
  // area 2500.
  return PixelBox{.x_min = (x_center - width.half()) * image_width,
                  .y_min = (y_center - height.half()) * image_height,
                  .width = width * image_width,
                  .height = height * image_height};
}

// The annotation rebuilt in the eleven canonical keys around its converted
// box; the record's own height, width and area are floats whatever the box
// holds.
Json converted_annotation(const Json& annotation, const Json& width, const Json& height) {
  // The box is converted before any other key is read, so a bad bbox fails first. The other keys
  // are then fetched in record order, and the first missing one throws.
  const PixelBox box = to_pixels(member(annotation, "bbox"), width, height);
  Json record(Json::value_t::object);
  auto& members = record.get_ref<Json::object_t&>();
  members.reserve(11);
  members.emplace_back("id", member(annotation, "id"));
  members.emplace_back("segmentation", member(annotation, "segmentation"));
  members.emplace_back("isCrowd", member(annotation, "isCrowd"));
  members.emplace_back("confidence", member(annotation, "confidence"));
  members.emplace_back("bbox", Json::array({box.x_min.to_json(), box.y_min.to_json(),
                                            box.width.to_json(), box.height.to_json()}));
  members.emplace_back("height", box.height.to_double());
  members.emplace_back("width", box.width.to_double());
  members.emplace_back("center", box.center());
  members.emplace_back("area", (box.width * box.height).to_double());
  members.emplace_back("category", member(annotation, "category"));
  members.emplace_back("masks", member(annotation, "masks"));
  return record;
}

Json converted_annotations(const Json& annotations, const Json& width, const Json& height) {
  require_type(annotations.is_array(), "annotations", "a list");
  Json converted = Json::array();
  for (const Json& annotation : annotations) {
    converted.push_back(converted_annotation(annotation, width, height));
  }
  return converted;
}

}  // namespace

CocoBoxConversion yolo_to_coco_bbox(const Json& yolo_bbox, const Json& img_width,
                                    const Json& img_height) {
  const PixelBox box = to_pixels(yolo_bbox, img_width, img_height);
  return CocoBoxConversion{
      .coco_bbox = Json::array(
          {box.x_min.to_json(), box.y_min.to_json(), box.width.to_json(), box.height.to_json()}),
      .coco_bbox_height = box.height.to_json(),
      .coco_bbox_width = box.width.to_json(),
      .coco_bbox_center = box.center(),
      .coco_bbox_area = (box.width * box.height).to_json(),
  };
}

Json& convert_payload_to_coco_format(Json& payload) {
  Json& items = member(payload, "items");
  require_type(items.is_array(), "items", "a list");
  // Entries are rewritten in place one at a time, so when a later entry fails, the earlier ones
  // stay converted.
  for (Json& entry : items) {
    const Json& width = member(entry, "width");
    const Json& height = member(entry, "height");
    Json converted = converted_annotations(member(entry, "annotations"), width, height);
    entry["annotations"] = std::move(converted);
  }
  return payload;
}

void convert_item_annotations_to_coco(Json& item) {
  require_type(item.is_object(), "dataset item", "a mapping");
  const Json* width = find_key(item, "image_width");
  const Json* height = find_key(item, "image_height");
  // A size that is absent, null or not a number refuses the whole item before any annotation is
  // touched.
  if (width == nullptr || height == nullptr || !width->is_number() || !height->is_number()) {
    throw ValueError("the image size was not measured: YOLO boxes cannot be converted to pixels");
  }
  const Json* annotations = find_key(item, "annotations");
  // An item with no annotations key is left as it is; one whose annotations value is not a list
  // gets TypeError.
  if (annotations == nullptr) return;
  Json converted = converted_annotations(*annotations, *width, *height);
  item["annotations"] = std::move(converted);
}

}  // namespace orvane_data_processing::yolo_import
