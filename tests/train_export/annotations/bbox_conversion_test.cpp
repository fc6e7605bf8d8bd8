#include "train_export/annotations/bbox_conversion.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json_writer.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::train_export::convert_bbox_coco2yolo;
using odp::train_export::detect_and_convert_bbox_format;

namespace {

// Exact comparison through the JSON text: kinds (1 vs 1.0) and every bit of
// the doubles count.
std::string text(const Json& value) {
  return odp::dump_json(value);
}

TEST(ConvertBboxCoco2Yolo, MultipliesByTheReciprocal) {
  EXPECT_EQ(text(convert_bbox_coco2yolo(640, 480, Json::parse("[300, 200, 50, 40]"))),
            "[0.5078125, 0.4583333333333333, 0.078125, 0.08333333333333333]");
  // 3 * (1 / 640) differs from 3 / 640 in the last bit, and in six decimals.
  const Json centre = convert_bbox_coco2yolo(640, 480, Json::parse("[0, 0, 6, 6]"))[0];
  EXPECT_EQ(text(centre), "0.004687500000000001");
}

TEST(ConvertBboxCoco2Yolo, RefusesBadInput) {
  struct Case {
    Json width, height, bbox;
    std::string message;  // empty: a TypeError
  };
  const Case cases[] = {
      {640, 0, Json::parse("[1, 2, 3, 4]"), "Invalid image dimensions"},
      {640, 480, Json::parse(R"([1, "2", 3, 4])"),
       "Invalid bbox format - all values must be numeric"},
      {640, 480, Json::array(), "not enough values to unpack (expected 4, got 0)"},
      {640, 480, Json::parse("[1, 2, 3, 4, 5]"), "too many values to unpack (expected 4)"},
      {640.0, 480, Json::parse("[1, 2, 3, 4]"), ""},
      {true, 480, Json::parse("[1, 2, 3, 4]"), ""},
      {640, 480, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.bbox) + " " + text(c.width));
    if (c.message.empty()) {
      EXPECT_THROW(convert_bbox_coco2yolo(c.width, c.height, c.bbox), odp::TypeError);
      continue;
    }
    try {
      convert_bbox_coco2yolo(c.width, c.height, c.bbox);
      ADD_FAILURE() << "no error";
    } catch (const odp::ValueError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(DetectAndConvertBboxFormat, DecidesTheFormInOrder) {
  struct Case {
    const char* bbox;
    const char* expected;
  };
  const Case cases[] = {
      // Normalised with c < a: already YOLO, handed back as it came.
      {"[0.5, 0.5, 0.2, 0.3]", "[0.5, 0.5, 0.2, 0.3]"},
      // Normalised corners: no division by the size.
      {"[0.2, 0.3, 0.6, 0.7]", "[0.4, 0.5, 0.39999999999999997, 0.39999999999999997]"},
      // A one-pixel box at the origin reads as normalised corners; the
      // differences keep their integer kind.
      {"[0, 0, 1, 1]", "[0.5, 0.5, 1, 1]"},
      // Corner test comes before the COCO fall-back.
      {"[10, 20, 100, 50]", "[0.0859375, 0.07291666666666667, 0.140625, 0.0625]"},
      {"[300, 200, 50, 40]", "[0.5078125, 0.4583333333333333, 0.078125, 0.08333333333333333]"},
      // c equal to a is no corner box.
      {"[100, 20, 100, 50]", "[0.234375, 0.09375, 0.15625, 0.10416666666666667]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bbox);
    EXPECT_EQ(text(detect_and_convert_bbox_format(640, 480, Json::parse(c.bbox))), c.expected);
  }
}

TEST(DetectAndConvertBboxFormat, ChecksLengthBeforeValues) {
  struct Case {
    Json width;
    const char* bbox;
    const char* message;
  };
  const Case cases[] = {
      {640, R"([1, 2, "x"])", "Bbox must have exactly 4 values"},
      {640, R"([1, 2, 3, "x"])", "Invalid bbox format - all values must be numeric"},
      {0, "[1, 2, 3, 4]", "Invalid image dimensions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bbox);
    try {
      detect_and_convert_bbox_format(c.width, 480, Json::parse(c.bbox));
      ADD_FAILURE() << "no error";
    } catch (const odp::ValueError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_THROW(detect_and_convert_bbox_format(640.0, 480, Json::parse("[1, 2, 3, 4]")),
               odp::TypeError);
}

}  // namespace
