// calculate_bbox_properties and the number kinds of box arithmetic.

#include "format_readers/common/box_geometry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json_writer.hpp"

namespace fr = orvane_data_processing::format_readers;
namespace odp = orvane_data_processing;
using odp::Json;

namespace {

// Checks calculate_bbox_properties, which takes an [x_min, y_min, width, height] box as JSON or as
// four doubles. It returns height, width, center and area. The tests also check BoxNumber, the
// number type behind that arithmetic. Integers stay exact through addition, subtraction and
// multiplication, and become floats only when a float joins them or a value is halved. Boxes of
// the wrong length, or with members that are not numbers, are refused with ValueError or
// TypeError.
TEST(CalculateBboxProperties, TableOfBoxes) {
  struct Case {
    const char* bbox;
    const char* properties;
  };
  // Center is the minimum plus half the size. For [10, 20, 30, 40] that gives 10 + 15 = 25 and 20
  // + 20 = 40, and the area is 30 × 40 = 1200, all written as floats.
  const Case cases[] = {
      {"[10, 20, 30, 40]",
       R"({"height": 40.0, "width": 30.0, "center": [25.0, 40.0], "area": 1200.0})"},
      // Exact halving of odd integers.
      {"[0, 0, 5, 3]", R"({"height": 3.0, "width": 5.0, "center": [2.5, 1.5], "area": 15.0})"},
      {"[1.5, 2.5, 3.0, 4.0]",
       R"({"height": 4.0, "width": 3.0, "center": [3.0, 4.5], "area": 12.0})"},
      // No sign check.
      {"[10, 10, -4, 6]",
       R"({"height": 6.0, "width": -4.0, "center": [8.0, 13.0], "area": -24.0})"},
      {"[true, 0, 2, false]",
       R"({"height": 0.0, "width": 2.0, "center": [2.0, 0.0], "area": 0.0})"},
      // An integer product is exact before it becomes a float.
      {"[0, 0, 9007199254740993, 3]",
       R"({"height": 3.0, "width": 9007199254740992.0, "center": [4503599627370496.0, 1.5], "area": 2.702159776422298e+16})"},
  };
  for (const Case& c : cases) {
    // JSON true and false enter the arithmetic as 1 and 0, so [true, 0, 2, false] gives a center x
    // of 1 + 2/2 = 2. In the last case the width 2^53 + 1 prints as 2^53 once made a float. The
    // area, though, comes from the exact integer product.
    const Json properties = fr::calculate_bbox_properties(odp::parse_json(c.bbox)).to_json();
    EXPECT_EQ(odp::dump_json(properties), c.properties) << c.bbox;
  }
}

TEST(CalculateBboxProperties, FloatBoxesGiveTheSameAsTheirJsonForm) {
  // The JSON literals and the doubles are the same binary values, so both overloads must give
  // equal results.
  const std::array<double, 4> box{0.1, 0.2, 0.35, 0.7};
  EXPECT_EQ(fr::calculate_bbox_properties(box),
            fr::calculate_bbox_properties(Json::array({0.1, 0.2, 0.35, 0.7})));
}

TEST(CalculateBboxProperties, RefusesBoxesOfOtherLengthsAndValues) {
  // Any length other than four gets the same ValueError message, an empty array included.
  for (const char* bbox : {"[10, 20, 30]", "[10, 20, 30, 40, 50]", "[]"}) {
    try {
      fr::calculate_bbox_properties(odp::parse_json(bbox));
      ADD_FAILURE() << bbox;
    } catch (const odp::ValueError& error) {
      EXPECT_STREQ(error.what(),
                   "Bounding box must be in the format [x_min, y_min, width, height].");
    }
  }
  // A numeric string, a null member, a bare number and null are all type errors, not value errors.
  EXPECT_THROW(fr::calculate_bbox_properties(odp::parse_json(R"(["10", 20, 30, 40])")),
               odp::TypeError);
  EXPECT_THROW(fr::calculate_bbox_properties(odp::parse_json("[10, null, 30, 40]")),
               odp::TypeError);
  EXPECT_THROW(fr::calculate_bbox_properties(Json(4)), odp::TypeError);
  EXPECT_THROW(fr::calculate_bbox_properties(Json(nullptr)), odp::TypeError);
}

TEST(BoxNumber, IntegersStayExactUntilAFloatOrAHalvingMeetsThem) {
  const auto w = fr::BoxNumber::integer(40);
  const auto h = fr::BoxNumber::integer(20);
  // A product of two integers stays a JSON integer: 800, not 800.0.
  EXPECT_EQ((w * h).to_json(), Json(800));
  EXPECT_TRUE((w * h).to_json().is_number_integer());
  EXPECT_TRUE((w - h).is_integer());
  // Halving gives a non-integer even when the result, 20, is whole.
  EXPECT_FALSE(w.half().is_integer());
  EXPECT_TRUE((w + fr::BoxNumber(0.0)).to_json().is_number_float());
  EXPECT_EQ((fr::BoxNumber::integer(1) * fr::BoxNumber::integer(640)).to_json(), Json(640));
  // A float times an integer is a float, so 0.5 × 40 is written as 20.0.
  EXPECT_EQ((fr::BoxNumber(0.5) * fr::BoxNumber::integer(40)).to_json(), Json(20.0));
  // Beyond 64 bits an integer cannot be stored; beyond 127 bits it cannot be computed.
  const auto big = fr::BoxNumber::integer(std::numeric_limits<std::int64_t>::max());
  // (2^63 − 1)² is about 8.5 × 10^37, below 2^127, so to_double still works.
  EXPECT_DOUBLE_EQ((big * big).to_double(), 8.507059173023462e+37);
  EXPECT_THROW((big * big).to_json(), odp::ValueError);
  // A third factor would need about 189 bits, so the multiplication itself throws.
  EXPECT_THROW(big * big * big, odp::ValueError);
}

}  // namespace
