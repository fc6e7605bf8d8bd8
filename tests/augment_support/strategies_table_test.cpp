// Every strategy, built from Json parameters the way the registries build
// them: result shape, boxes, and the binder's type errors.

#include <gtest/gtest.h>

#include "augment_support/strategies.hpp"
#include "augment_support/test_images.hpp"
#include "core/errors.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_support;

namespace {

// One row per strategy class; the first test ties the number of rows to the number of exposed
// classes, so adding a class needs a row here.
struct Row {
  const char* class_name;
  Json params;        // valid, non-default values
  bool pixel_only;    // boxes come back where they were
  Json wrong_params;  // a typed parameter of the wrong kind
};

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"AffineWarpAugmentation",
       {{"rotate_limit", Json::array({-10, 10})}, {"interpolation", "cv2.INTER_CUBIC"}},
       false,
       {{"interpolation", 1}}},
      {"HueSaturationValueAugmentation",
       {{"hue_shift_limit", Json::array({-5, 5})}},
       true,
       {{"prob", "0.5"}}},
      {"MirrorFlipAugmentation", {{"prob", 0}}, false, {{"prob", nullptr}}},
      {"ToneAdjustAugmentation", {{"brightness_limit", 0.3}}, true, {{"prob", Json::array({1})}}},
      {"ChromaJitterAugmentation", {{"hue", Json::array({-0.1, 0.1})}}, true, {{"prob", "1"}}},
      {"DepthQuantizeAugmentation", {{"bit_depth", 3}}, true, {{"bit_depth", 3.0}}},
      {"PosterizeAugmentation", {{"num_bits", 2}}, true, {{"prob", "x"}}},
      {"DimLightSimulationAugmentation", {{"brightness_factor", 0.5}}, true, {{"prob", nullptr}}},
      {"LensFlareAugmentation",
       {{"prob", 1}, {"num_flare_circles_lower", 3}},
       true,
       {{"prob", "1"}}},
      {"ShadowAugmentation", {{"shadow_roi_y", Json::array({0.5, 1.0})}}, true, {{"prob", "1"}}},
      {"RainAugmentation", {{"rain_type", "drizzle"}, {"drop_length", 20}}, true, {{"prob", "1"}}},
      {"SensorNoiseAugmentation", {{"intensity", Json::array({0.3, 0.6})}}, true, {{"prob", "1"}}},
      {"SaltAndPepperNoiseAugmentation",
       {{"amount_range", Json::array({0.05, 0.1})}},
       true,
       {{"prob", "1"}}},
      {"SpeckleNoiseAugmentation", {{"var", 0.05}}, true, {{"var", "0.05"}}},
      {"GrainOverlayAugmentation", {{"per_channel", false}}, true, {{"prob", "1"}}},
      {"ResampleDegradeAugmentation",
       {{"scale_min", 0.3}, {"downscale", 1}},
       true,
       {{"upscale", 2.0}}},
      {"BlurAugmentation", {{"blur_limit", 9}}, true, {{"blur_limit", 7.0}}},
      {"FogAugmentation", {{"alpha_coef", 0.2}}, true, {{"prob", "1"}}},
      {"SnowAugmentation", {{"snow_point_range", Json::array({0.3, 0.5})}}, true, {{"prob", "1"}}},
      {"CodecArtifactsAugmentation",
       {{"quality_range", Json::array({30, 10})}},
       true,
       {{"prob", "1"}}},
  };
  return table;
}

}  // namespace

// create_by_class_name must build every row's class with default parameters. A name off by one
// letter must throw KeyError rather than match a near name.
TEST(StrategyTable, CoversEveryExposedClass) {
  EXPECT_EQ(strategies::strategy_classes().size(), rows().size());
  for (const Row& row : rows()) {
    EXPECT_NO_THROW(strategies::create_by_class_name(row.class_name)) << row.class_name;
  }
  EXPECT_THROW(strategies::create_by_class_name("BlurAugmentations"), odp::KeyError);
}

TEST(StrategyTable, AppliesEveryStrategyFromJsonParameters) {
  const cv::Mat image = odp::augment_testing::pattern_image(96, 128);
  // Boxes are COCO [x, y, width, height]; both lie inside the 128 × 96 image.
  const Json boxes = {{10, 20, 30, 40}, {60, 5, 20, 10}};
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.class_name);
    const auto strategy = strategies::create_by_class_name(row.class_name, row.params);
    const AugmentResult result = strategy->apply(image, boxes, "coco");
    EXPECT_EQ(result.image.type(), CV_8UC3);
    EXPECT_EQ(result.height, result.image.rows);
    EXPECT_EQ(result.width, result.image.cols);
    EXPECT_EQ(result.image.size(), image.size());
    ASSERT_TRUE(result.bboxes.is_array());
    // Pixel-only strategies must return the same list unchanged. Geometric ones may drop boxes
    // that leave the image but never add any.
    if (row.pixel_only) {
      EXPECT_EQ(result.bboxes, boxes);
    } else {
      EXPECT_LE(result.bboxes.size(), boxes.size());
    }
    // The format name is ignored: boxes are COCO whatever it says.
    EXPECT_EQ(strategy->apply(image, Json::array(), "yolo").bboxes, Json::array());
  }
}

// No strategy declares "strength", so every class must refuse it with TypeError. Each class must
// refuse its row's wrong-kind value the same way, whether that is a string prob, a float for an
// integer or an integer for a flag name.
TEST(StrategyTable, RefusesUndeclaredKeywordsAndWrongKinds) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.class_name);
    EXPECT_THROW(strategies::create_by_class_name(row.class_name, {{"strength", 2}}),
                 odp::TypeError);
    EXPECT_THROW(strategies::create_by_class_name(row.class_name, row.wrong_params),
                 odp::TypeError);
  }
}
