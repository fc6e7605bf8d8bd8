#pragma once
// YOLO boxes (normalised centre and size) into the service's COCO form
// (pixel corner and size). Number kinds follow the arithmetic: the halving
// always gives a float, so the corner and the centre are floats, while the
// pixel width, height and area of whole numbers stay whole ([0.5, 0.5, 1,
// 1] on 40 x 20 gives [0.0, 0.0, 40, 20]). Nothing is clamped or rounded.

#include "core/json.hpp"

namespace orvane_data_processing::yolo_import {

struct CocoBoxConversion {
  Json coco_bbox;  // [x_min, y_min, width, height]
  Json coco_bbox_height;
  Json coco_bbox_width;
  Json coco_bbox_center;  // [x, y]
  Json coco_bbox_area;
};

// ValueError when `yolo_bbox` does not hold exactly four values, TypeError
// when it is no list or a value (the sizes included) is no number.
CocoBoxConversion yolo_to_coco_bbox(const Json& yolo_bbox, const Json& img_width,
                                    const Json& img_height);

// Rewrites every annotation of a video item update body ({"items": [{...,
// "width", "height", "annotations"}]}) into the eleven canonical keys with
// its box in COCO form against the entry's own size; keys other than the
// seven read (bbox, id, segmentation, isCrowd, confidence, category, masks)
// are dropped. An entry's list is replaced only once all of its
// annotations converted. KeyError names the first missing key; returns
// `payload`.
Json& convert_payload_to_coco_format(Json& payload);

// The stored form of an imported image item: each of its annotations (kept
// normalised while importing) converted as above against the item's
// measured `image_width` and `image_height`. ValueError when the item has
// no measured size: it must not be written with normalised boxes.
void convert_item_annotations_to_coco(Json& item);

}  // namespace orvane_data_processing::yolo_import
