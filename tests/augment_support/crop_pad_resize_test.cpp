// Cropping, padding and resizing: the size each promises, the pixels each
// takes from where, the boxes moved with them, and the sizes refused; and
// the transforms refused outright.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "augment_support/refusals.hpp"
#include "augment_support/test_images.hpp"
#include "augment_support/transforms/registry.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_transforms;
using odp::augment_testing::pattern_image;
using odp::augment_testing::same_pixels;

namespace {

// Keywords are taken by value and p is forced to 1.0, so every transform applies on each call and
// the caller's Json is untouched.
std::unique_ptr<Transform> make(const std::string& name, Json keywords) {
  keywords["p"] = 1.0;
  return create_transform(name, keywords);
}

// Compares each corner within 1e-9 and tags failures with the case and box index.
void expect_boxes(const std::vector<Box>& boxes, const std::vector<Box>& expected,
                  const std::string& context) {
  ASSERT_EQ(boxes.size(), expected.size()) << context;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_NEAR(boxes[i].x_min, expected[i].x_min, 1e-9) << context << " box " << i;
    EXPECT_NEAR(boxes[i].y_min, expected[i].y_min, 1e-9) << context << " box " << i;
    EXPECT_NEAR(boxes[i].x_max, expected[i].x_max, 1e-9) << context << " box " << i;
    EXPECT_NEAR(boxes[i].y_max, expected[i].y_max, 1e-9) << context << " box " << i;
  }
}

// Where a random crop was taken, read from a box that tracked the whole image.
cv::Rect tracked_area(const Box& whole_image, const cv::Size& out) {
  // A box that starts as the whole image (0,0,80,60) moves with the pixels, so its negated
  // top-left is where the crop began. For example, a crop from (12,7) leaves the box at
  // (-12,-7,...). A negative result means padding was added before the image.
  return {static_cast<int>(-whole_image.x_min), static_cast<int>(-whole_image.y_min), out.width,
          out.height};
}

}  // namespace

// Each case gives the result size, where box (10,20,30,40) goes as x_min, y_min, x_max, y_max, and
// optionally the input rectangle copied. CenterCrop 40x20 of 80x60 starts at (20,20), giving
// (-10,0,10,20). PadIfNeeded to 90x64 pads 5 left and 2 top, giving (15,22,35,42). With divisor 32
// the size becomes 96x64 and the offset (8,2).
TEST(CropPadResize, FixedGeometryGivesItsSizePixelsAndBoxes) {
  const cv::Mat image = pattern_image(60, 80);
  const Box box{10, 20, 30, 40};
  struct Case {
    const char* name;
    Json keywords;
    cv::Size size;                     // width x height of the result
    Box moved;                         // where `box` goes
    std::optional<cv::Rect> source{};  // the input area the result copies
  };
  // Pad {1,2} adds 1 to the sides and 2 to top and bottom; {1,2,3,4} is left, top, right, bottom.
  // CropAndPad px is top, right, bottom, left: {-10,5,0,-20} gives 65x50 and shifts boxes by
  // (-20,-10). percent 0.5 keeps the size, so boxes shift by (40,30) and then halve:
  // (25,25,35,35).
  const Case cases[] = {
      {"CenterCrop",
       {{"height", 20}, {"width", 40}},
       {40, 20},
       {-10, 0, 10, 20},
       cv::Rect(20, 20, 40, 20)},
      {"CenterCrop",
       {{"height", 61}, {"width", 80}, {"pad_if_needed", true}},
       {80, 61},
       {10, 20, 30, 40}},
      {"Crop",
       {{"x_min", 5}, {"y_min", 10}, {"x_max", 45}, {"y_max", 30}},
       {40, 20},
       {5, 10, 25, 30},
       cv::Rect(5, 10, 40, 20)},
      {"Crop",
       {{"x_min", 70}, {"y_max", 60}, {"x_max", 90}, {"pad_if_needed", true}},
       {20, 60},
       {-60, 20, -40, 40}},
      {"Pad", {{"padding", 3}}, {86, 66}, {13, 23, 33, 43}},
      {"Pad", {{"padding", {1, 2}}}, {82, 64}, {11, 22, 31, 42}},
      {"Pad", {{"padding", {1, 2, 3, 4}}}, {84, 66}, {11, 22, 31, 42}},
      {"PadIfNeeded", {{"min_height", 64}, {"min_width", 90}}, {90, 64}, {15, 22, 35, 42}},
      {"PadIfNeeded",
       {{"min_height", 64}, {"min_width", 90}, {"position", "top_left"}},
       {90, 64},
       {10, 20, 30, 40}},
      {"PadIfNeeded",
       {{"min_height", 64}, {"min_width", 90}, {"position", "bottom_right"}},
       {90, 64},
       {20, 24, 40, 44}},
      {"PadIfNeeded",
       {{"min_height", 10}, {"min_width", 10}},
       {80, 60},
       {10, 20, 30, 40},
       cv::Rect(0, 0, 80, 60)},
      {"PadIfNeeded",
       {{"min_height", nullptr},
        {"pad_height_divisor", 32},
        {"min_width", nullptr},
        {"pad_width_divisor", 32}},
       {96, 64},
       {18, 22, 38, 42}},
      {"Resize", {{"height", 30}, {"width", 160}}, {160, 30}, {20, 10, 60, 20}},
      {"LongestMaxSize", {{"max_size", 40}}, {40, 30}, {5, 10, 15, 20}},
      {"SmallestMaxSize", {{"max_size", 30}}, {40, 30}, {5, 10, 15, 20}},
      {"SmallestMaxSize", {{"max_size", {120}}}, {160, 120}, {20, 40, 60, 80}},
      {"RandomScale", {{"scale_limit", {-0.5, -0.5}}}, {40, 30}, {5, 10, 15, 20}},
      {"CropAndPad", {{"px", {-10, 5, 0, -20}}, {"keep_size", false}}, {65, 50}, {-10, 10, 10, 30}},
      {"CropAndPad",
       {{"px", -10}, {"keep_size", false}},
       {60, 40},
       {0, 10, 20, 30},
       cv::Rect(10, 10, 60, 40)},
      {"CropAndPad", {{"percent", 0.5}}, {80, 60}, {25, 25, 35, 35}},
  };
  // Each case is built fresh, applied to a single copy of the box, and checked for size, type and
  // box.
  for (const Case& c : cases) {
    const std::string context = std::string(c.name) + " " + c.keywords.dump();
    std::vector<Box> boxes{box};
    const cv::Mat out = make(c.name, c.keywords)->apply(image, boxes);
    EXPECT_EQ(out.size(), c.size) << context;
    EXPECT_EQ(out.type(), CV_8UC3) << context;
    expect_boxes(boxes, {c.moved}, context);
    // Where a source rectangle is given, the result must match that input area pixel for pixel and
    // must not share its buffer.
    if (c.source) {
      EXPECT_TRUE(same_pixels(out, image(*c.source))) << context;
      EXPECT_NE(out.data, image.data) << context << ": the result must not share the input";
    }
  }
}

// Fill [1,2,3] sets the corner to that colour, and the 12x10 input sits at offset (2,2).
TEST(CropPadResize, PaddingFillsAndMirrorsAsAsked) {
  const cv::Mat image = pattern_image(10, 12);
  std::vector<Box> boxes;
  const cv::Mat filled =
      make("Pad", {{"padding", 2}, {"fill", Json::array({1, 2, 3})}})->apply(image, boxes);
  EXPECT_EQ(filled.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  EXPECT_TRUE(same_pixels(filled(cv::Rect(2, 2, 12, 10)), image));
  // PadIfNeeded mirrors by default (the row above the first is the second).
  const cv::Mat mirrored =
      make("PadIfNeeded", {{"min_height", 12}, {"min_width", 12}})->apply(image, boxes);
  // Growing from 10 to 12 rows adds one row above. Mirroring skips the edge row, so output row 0
  // equals input row 1.
  EXPECT_EQ(mirrored.at<cv::Vec3b>(0, 0), image.at<cv::Vec3b>(1, 0));
}

// Each crop runs under seeds 0 to 39. The first box tracks the whole image so the crop area can be
// recovered, and the second gives box-dependent crops a target.
TEST(CropPadResize, RandomCropsCopyTheAreaTheirBoxesTell) {
  const cv::Mat image = pattern_image(60, 80);
  struct Case {
    const char* name;
    Json keywords;
    std::optional<cv::Size> size;
  };
  const Case cases[] = {
      {"RandomCrop", {{"height", 20}, {"width", 30}}, cv::Size(30, 20)},
      {"RandomCrop", {{"height", 70}, {"width", 30}, {"pad_if_needed", true}}, cv::Size(30, 70)},
      {"CropNonEmptyMaskIfExists", {{"height", 60}, {"width", 79}}, cv::Size(79, 60)},
      {"RandomCropFromBorders", {{"crop_left", 0.5}, {"crop_right", 0.5}}, std::nullopt},
      {"RandomCropFromBorders", {{"crop_top", 1.0}, {"crop_bottom", 0.0}}, std::nullopt},
      {"BBoxSafeRandomCrop", Json::object(), std::nullopt},
      {"AtLeastOneBBoxRandomCrop", {{"height", 25}, {"width", 25}}, cv::Size(25, 25)},
      {"CropAndPad", {{"px", Json::array({-15, 0})}, {"keep_size", false}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto transform = make(c.name, c.keywords);
    for (int seed = 0; seed < 40; ++seed) {
      const odp::ScopedRandomSeed scoped(seed);
      const std::string context =
          std::string(c.name) + " " + c.keywords.dump() + " seed " + std::to_string(seed);
      std::vector<Box> boxes{{0, 0, 80, 60}, {50, 30, 60, 35}};
      const cv::Mat out = transform->apply(image, boxes);
      if (c.size) {
        EXPECT_EQ(out.size(), *c.size) << context;
      }
      ASSERT_FALSE(out.empty()) << context;
      // The crop area is clipped to the input, because padded parts have no input pixels. inside
      // places that area in output coordinates: a crop that padded 5 on the left leaves x_min 5
      // and area.x 0, so the comparison starts at output column 5.
      const cv::Rect area = tracked_area(boxes[0], out.size()) & cv::Rect(0, 0, 80, 60);
      const cv::Rect inside = area - area.tl() +
                              cv::Point(static_cast<int>(boxes[0].x_min) + area.x,
                                        static_cast<int>(boxes[0].y_min) + area.y);
      EXPECT_TRUE(same_pixels(out(inside), image(area))) << context;
    }
  }
}

// For 50 seeds: both box-safe crops keep both boxes inside the result, the sized one always gives
// 32x32, and AtLeastOneBBoxRandomCrop keeps at least one box inside.
TEST(CropPadResize, BoxSafeCropsKeepEveryBoxAndTheOtherCropsAtLeastOne) {
  const cv::Mat image = pattern_image(60, 80);
  const std::vector<Box> given{{10, 5, 20, 15}, {60, 40, 75, 55}};
  const auto inside = [](const Box& b, const cv::Size& size) {
    return b.x_min >= 0 && b.y_min >= 0 && b.x_max <= size.width && b.y_max <= size.height;
  };
  const auto safe = make("BBoxSafeRandomCrop", Json::object());
  const auto sized = make("RandomSizedBBoxSafeCrop", {{"height", 32}, {"width", 32}});
  const auto one = make("AtLeastOneBBoxRandomCrop", {{"height", 20}, {"width", 20}});
  for (int seed = 0; seed < 50; ++seed) {
    const odp::ScopedRandomSeed scoped(seed);
    std::vector<Box> boxes = given;
    cv::Mat out = safe->apply(image, boxes);
    EXPECT_TRUE(inside(boxes[0], out.size()) && inside(boxes[1], out.size())) << seed;
    boxes = given;
    out = sized->apply(image, boxes);
    EXPECT_EQ(out.size(), cv::Size(32, 32));
    EXPECT_TRUE(inside(boxes[0], out.size()) && inside(boxes[1], out.size())) << seed;
    boxes = given;
    out = one->apply(image, boxes);
    EXPECT_TRUE(inside(boxes[0], out.size()) || inside(boxes[1], out.size())) << seed;
  }
}

// The requested areas may exceed the image (heights up to 500) or have extreme ratios, yet every
// result is exactly 16x24. The whole-image box still spans the output width.
TEST(CropPadResize, ResizedCropsGiveTheirSizeFromAnyArea) {
  const cv::Mat image = pattern_image(60, 80);
  for (const auto& [name, keywords] : std::vector<std::pair<const char*, Json>>{
           {"RandomResizedCrop", {{"height", 24}, {"width", 16}}},
           {"RandomResizedCrop", {{"height", 24}, {"width", 16}, {"ratio", {5.0, 9.0}}}},
           {"RandomSizedCrop", {{"min_max_height", {30, 500}}, {"height", 24}, {"width", 16}}},
           {"RandomSizedCrop",
            {{"min_max_height", {10, 20}}, {"height", 24}, {"width", 16}, {"w2h_ratio", 3.5}}}}) {
    const auto transform = make(name, keywords);
    for (int seed = 0; seed < 20; ++seed) {
      const odp::ScopedRandomSeed scoped(seed);
      std::vector<Box> boxes{{0, 0, 80, 60}};
      const cv::Mat out = transform->apply(image, boxes);
      EXPECT_EQ(out.size(), cv::Size(16, 24)) << name << keywords.dump();
      // The whole image maps over the result: the crop lay inside it.
      EXPECT_LE(boxes[0].x_min, 0.0);
      EXPECT_GE(boxes[0].x_max, 16.0);
    }
  }
}

// These keyword sets are refused by expect_refusals before any image is seen.
TEST(CropPadResize, RefusesSizesThatCannotBeMet) {
  odp::augment_testing::expect_refusals({
      {"RandomCrop", {{"width", 10}}, true},
      {"Resize", {{"height", 10.5}, {"width", 10}}, true},
      {"Resize", {{"height", 0}, {"width", 10}}, false},
      {"Resize", {{"height", 70000}, {"width", 10}}, false},
      {"Crop", {{"x_min", 10}, {"x_max", 10}}, false},
      {"Crop", {{"x_min", -1}}, false},
      {"Pad", {{"padding", -1}}, false},
      {"Pad", {{"padding", {1, 2, 3}}}, false},
      {"PadIfNeeded", {{"pad_height_divisor", 32}}, false},
      {"PadIfNeeded", {{"position", "middle"}}, false},
      {"CropAndPad", Json::object(), true},
      {"CropAndPad", {{"px", 1}, {"percent", 0.1}}, false},
      {"CropAndPad", {{"percent", -1.0}}, false},
      {"CropAndPad", {{"px", 0.5}}, true},
      {"RandomCropFromBorders", {{"crop_left", 0.6}, {"crop_right", 0.6}}, false},
      {"RandomSizedCrop", {{"min_max_height", {50, 20}}, {"height", 8}, {"width", 8}}, false},
      {"RandomSizedCrop", {{"height", 8}, {"width", 8}}, true},
      {"RandomResizedCrop", {{"height", 8}, {"width", 8}, {"scale", {0.0, 1.0}}}, false},
      {"RandomScale", {{"scale_limit", {-1.0, 0.0}}}, false},
      {"SmallestMaxSize", {{"max_size", Json::array()}}, false},
      {"BBoxSafeRandomCrop", {{"erosion_rate", 1.5}}, false},
      {"LongestMaxSize", {{"interpolation", 9}}, false},
  });
  const cv::Mat image = pattern_image(60, 80);
  // These sizes are refused only when applied to the 80x60 image, with ValueError. For example,
  // Pad right 65535 - 79 makes the width 80 + 65456 = 65536, and a 61-row crop exceeds 60 rows.
  const std::pair<const char*, Json> at_use[] = {
      {"RandomCrop", {{"height", 61}, {"width", 10}}},
      {"CenterCrop", {{"height", 10}, {"width", 81}}},
      {"Crop", {{"x_max", 81}, {"y_max", 10}}},
      {"AtLeastOneBBoxRandomCrop", {{"height", 10}, {"width", 81}}},
      {"Pad", {{"padding", {0, 0, 65535 - 79, 0}}}},
      {"RandomScale", {{"scale_limit", {2000, 2000}}}},
  };
  for (const auto& [name, keywords] : at_use) {
    std::vector<Box> boxes;
    EXPECT_THROW(make(name, keywords)->apply(image, boxes), odp::ValueError)
        << name << keywords.dump();
  }
}

// Each name has a declaration, yet building it throws ValueError whose message starts with "<name>
// cannot be used here: ". This holds even with an unknown keyword, so the refusal comes before
// keyword checking.
TEST(RefusedTransforms, SayWhyWhateverTheyAreGiven) {
  for (const char* name :
       {"FDA", "HistogramMatching", "PixelDistributionAdaptation", "TemplateTransform", "Lambda",
        "MaskDropout", "RandomCropNearBBox", "Normalize", "ToFloat", "FromFloat"}) {
    ASSERT_NE(find_transform_declaration(name), nullptr) << name;
    for (const Json& keywords : {Json::object(), Json{{"no_such_keyword", 1}}}) {
      try {
        create_transform(name, keywords);
        ADD_FAILURE() << name << " was built";
      } catch (const odp::ValueError& error) {
        // rfind at position 0 returns 0 only when the message starts with the prefix.
        EXPECT_EQ(std::string(error.what()).rfind(std::string(name) + " cannot be used here: ", 0),
                  0U)
            << error.what();
      }
    }
  }
}
