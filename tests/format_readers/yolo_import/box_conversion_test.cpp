// YOLO boxes into COCO pixels: the box function, the video payload and the
// stored form of image items.

#include "format_readers/yolo_import/box_conversion.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json_writer.hpp"

namespace odp = orvane_data_processing;
namespace yolo = orvane_data_processing::yolo_import;
using odp::Json;

namespace {

// Parses the box text, converts it for a 40 by 20 image unless other sizes are given, and dumps
// the five results in the fixed order bbox, height, width, center, area. One string then pins both
// the values and their JSON number types.
std::string converted(const char* bbox, Json width = 40, Json height = 20) {
  const auto box = yolo::yolo_to_coco_bbox(odp::parse_json(bbox), width, height);
  return odp::dump_json(Json::array({box.coco_bbox, box.coco_bbox_height, box.coco_bbox_width,
                                     box.coco_bbox_center, box.coco_bbox_area}));
}

// Traced for the second row: width 0.5*40 = 20, height 0.25*20 = 5, left 0.25*40 - 20/2 = 0, top
// 0.75*20 - 5/2 = 12.5, center (10, 15) and area 20*5 = 100.
TEST(YoloToCocoBbox, TableOfBoxesOnA40By20Image) {
  EXPECT_EQ(converted("[0.5, 0.5, 1.0, 1.0]"),
            "[[0.0, 0.0, 40.0, 20.0], 20.0, 40.0, [20.0, 10.0], 800.0]");
  EXPECT_EQ(converted("[0.25, 0.75, 0.5, 0.25]"),
            "[[0.0, 12.5, 20.0, 5.0], 5.0, 20.0, [10.0, 15.0], 100.0]");
  // Nothing is clamped.
  EXPECT_EQ(converted("[0.0, 0.5, 0.5, 0.5]"),
            "[[-10.0, 5.0, 20.0, 10.0], 10.0, 20.0, [0.0, 10.0], 200.0]");
  // Whole numbers stay whole where no halving meets them.
  EXPECT_EQ(converted("[0.5, 0.5, 1, 1]"), "[[0.0, 0.0, 40, 20], 20, 40, [20.0, 10.0], 800]");
  // Number types follow the arithmetic: a float image width of 40.0 makes the pixel width and the
  // area floats, while the integer height 20 keeps the box height an integer.
  EXPECT_EQ(converted("[0.5, 0.5, 1, 1]", 40.0, 20),
            "[[0.0, 0.0, 40.0, 20], 20, 40.0, [20.0, 10.0], 800.0]");
}

// Shape errors and type errors differ: a box of three or five values is a ValueError, while a
// non-array box, a text element or a null image size is a TypeError.
TEST(YoloToCocoBbox, Failures) {
  EXPECT_THROW(converted("[0.5, 0.5, 1.0]"), odp::ValueError);
  EXPECT_THROW(converted("[0.5, 0.5, 1.0, 1.0, 1.0]"), odp::ValueError);
  EXPECT_THROW(converted("3"), odp::TypeError);
  EXPECT_THROW(converted(R"(["0.5", 0.5, 1.0, 1.0])"), odp::TypeError);
  EXPECT_THROW(converted("[0.5, 0.5, 1.0, 1.0]", nullptr), odp::TypeError);
}

// Annotations are rebuilt in place with the converted box and measures, without track_id and
// file_name, and the remaining keys keep their order. Unlike the bare box function, height, width
// and area come out as floats (20.0, 40.0, 800.0) even for integer input.
TEST(ConvertPayloadToCocoFormat, RewritesAnnotationsAndLeavesTheRest) {
  Json payload = odp::parse_json(R"({"datasetId": "d", "items": [
      {"datasetItemId": "1", "height": 20, "width": 40, "fps": 25.0,
       "annotations": [{"id": "a", "segmentation": [], "isCrowd": [], "confidence": 0.0,
                        "bbox": [0.5, 0.5, 1, 1], "height": 1, "width": 1, "center": [0.5, 0.5],
                        "area": 1, "category": "car", "masks": [], "track_id": 4, "file_name": "f"}],
       "frame_annotations": {"0": [{"bbox": [0.5, 0.5, 1, 1]}]}},
      {"datasetItemId": "2", "height": 1, "width": 1, "annotations": []}]})");
  // The function returns a reference to the payload it changed, not a copy.
  Json& same = yolo::convert_payload_to_coco_format(payload);
  EXPECT_EQ(&same, &payload);
  EXPECT_EQ(odp::dump_json(payload["items"][0]["annotations"]),
            R"([{"id": "a", "segmentation": [], "isCrowd": [], "confidence": 0.0, )"
            R"("bbox": [0.0, 0.0, 40, 20], "height": 20.0, "width": 40.0, "center": [20.0, 10.0], )"
            R"("area": 800.0, "category": "car", "masks": []}])");
  // frame_annotations keep their fractional boxes untouched.
  EXPECT_EQ(odp::dump_json(payload["items"][0]["frame_annotations"]),
            R"({"0": [{"bbox": [0.5, 0.5, 1, 1]}]})");
  EXPECT_EQ(payload["items"][1]["annotations"], Json::array());

  // A payload with an empty items list comes back equal to its input.
  Json empty = odp::parse_json(R"({"items": []})");
  EXPECT_EQ(yolo::convert_payload_to_coco_format(empty), odp::parse_json(R"({"items": []})"));
}

// The lambda returns the KeyError's text, which is the missing key in quotes, or 'no failure' when
// nothing is thrown.
TEST(ConvertPayloadToCocoFormat, NamesTheFirstMissingKeyAndKeepsTheFailingEntry) {
  const auto failure = [](const char* text) {
    Json payload = odp::parse_json(text);
    try {
      yolo::convert_payload_to_coco_format(payload);
    } catch (const odp::KeyError& error) {
      return std::string(error.what());
    }
    return std::string("no failure");
  };
  EXPECT_EQ(failure(R"({"data": []})"), "'items'");
  EXPECT_EQ(failure(R"({"items": [{"height": 1, "annotations": []}]})"), "'width'");
  // An annotation lacking several keys names bbox first; once bbox is present, segmentation is the
  // key named.
  EXPECT_EQ(failure(R"({"items": [{"width": 1, "height": 1, "annotations": [{"id": "a"}]}]})"),
            "'bbox'");
  EXPECT_EQ(failure(R"({"items": [{"width": 1, "height": 1,
                                   "annotations": [{"bbox": [0, 0, 1, 1], "id": "a"}]}]})"),
            "'segmentation'");

  // Items are converted one by one with no rollback. The first item's box is already in pixels
  // (1*2 = 2 wide, 0.5*2 - 1 = 0 left) when the second item's missing keys throw, and the second
  // item keeps its fractions.
  Json payload = odp::parse_json(R"({"items": [
      {"width": 2, "height": 2, "annotations": [{"id": "a", "segmentation": [], "isCrowd": [],
        "confidence": 0.0, "bbox": [0.5, 0.5, 1, 1], "category": "c", "masks": []}]},
      {"width": 2, "height": 2, "annotations": [{"id": "b", "bbox": [0.5, 0.5, 1, 1]}]}]})");
  EXPECT_THROW(yolo::convert_payload_to_coco_format(payload), odp::KeyError);
  EXPECT_EQ(payload["items"][0]["annotations"][0]["bbox"], odp::parse_json("[0.0, 0.0, 2, 2]"));
  EXPECT_EQ(payload["items"][1]["annotations"][0]["bbox"], odp::parse_json("[0.5, 0.5, 1, 1]"));
}

// The size comes from image_height and image_width on the item itself. This is the same 40 by 20
// trace as the box table, and the fractional height, width, center and area are all replaced.
TEST(ConvertItemAnnotationsToCoco, NeedsTheMeasuredSize) {
  Json item = odp::parse_json(R"({"filename": "a.jpg", "image_height": 20, "image_width": 40,
      "annotations": [{"id": "a", "segmentation": [], "isCrowd": [], "confidence": 0.0,
                       "bbox": [0.25, 0.75, 0.5, 0.25], "height": 0.25, "width": 0.5,
                       "center": [0.25, 0.75], "area": 0.125, "category": "c", "masks": []}]})");
  yolo::convert_item_annotations_to_coco(item);
  EXPECT_EQ(
      odp::dump_json(item["annotations"][0]),
      R"({"id": "a", "segmentation": [], "isCrowd": [], "confidence": 0.0, )"
      R"("bbox": [0.0, 12.5, 20.0, 5.0], "height": 5.0, "width": 20.0, "center": [10.0, 15.0], )"
      R"("area": 100.0, "category": "c", "masks": []})");
  // A missing image_width or a null image_height is a ValueError, not the TypeError that the bare
  // box function gives for a null size.
  for (const char* unmeasured :
       {R"({"image_height": 20, "annotations": []})",
        R"({"image_height": null, "image_width": 4, "annotations": []})"}) {
    Json other = odp::parse_json(unmeasured);
    EXPECT_THROW(yolo::convert_item_annotations_to_coco(other), odp::ValueError) << unmeasured;
  }
}

}  // namespace
