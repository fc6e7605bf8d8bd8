// Exact behaviour of the strategies: mirrored boxes, the dim light and depth
// tables, speckle without spread, seeded affine warps, attributes and the
// debug lines that read parameters back.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "augment_support/strategies.hpp"
#include "augment_support/test_images.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::augment_testing::first_channel;
using odp::augment_testing::pattern_image;
using odp::augment_testing::row_of_values;
using odp::augment_testing::same_pixels;
using odp::testing::LogCapture;
using namespace odp::augment_support;
using namespace odp::augment_support::strategies;

namespace {

// Keeps only the debug-level messages, so lines logged at other levels do not affect the
// comparisons.
std::vector<std::string> debug_lines(const LogCapture& logs) {
  return logs.messages(spdlog::level::debug);
}

}  // namespace

// On the 640-wide image the box [100, 50, 40, 30] mirrors to x = 640 − 100 − 40 = 500, keeping y,
// width and height. Both modules give this for prob 0 as well as 1. Pixel (3, 0) of the flip
// module's image equals pixel (3, 639) of the input.
TEST(MirrorFlip, BothModulesMirrorTheBoxAndDifferInWhatTheyHandOver) {
  const cv::Mat image = pattern_image(480, 640);
  const Json mirrored = Json{{500.0, 50.0, 40.0, 30.0}};
  for (double prob : {0.0, 1.0}) {
    const auto flip_result = odp::flip::MirrorFlipAugmentation(kwargs({{"prob", prob}}))
                                 .apply(image, Json{{100, 50, 40, 30}});
    const auto mirror_result = odp::mirror_flip::MirrorFlipAugmentation(kwargs({{"prob", prob}}))
                                   .apply(image, Json{{100, 50, 40, 30}});
    EXPECT_EQ(flip_result.bboxes, mirrored);
    EXPECT_EQ(mirror_result.bboxes, mirrored);
    EXPECT_EQ(mirror_result.height, 480);
    EXPECT_EQ(mirror_result.width, 640);
    EXPECT_EQ(flip_result.image.at<cv::Vec3b>(3, 0), image.at<cv::Vec3b>(3, 639));
  }
  // Built without keywords, the mirror_flip module reports a probability of 1.0.
  EXPECT_EQ(odp::mirror_flip::MirrorFlipAugmentation().prob(), 1.0);

  // The box line lists every input box, including the zero-width one dropped before the flip, and
  // is followed by the probability line.
  LogCapture logs;
  const Json boxes = {{10, 10, 0, 5}, {100, 50, 40, 30}};
  odp::flip::MirrorFlipAugmentation flip;
  EXPECT_EQ(flip.apply(image, boxes).bboxes.size(),
            1U);  // the zero-width box never reaches the transform
  EXPECT_EQ(
      debug_lines(logs),
      std::vector<std::string>({"flip original bounding boxes: [[10, 10, 0, 5], [100, 50, 40, 30]]",
                                "Mirror flip applied with probability: 1.0"}));
  // Clearing lets the next call's lines be compared alone; with no boxes the mirror_flip module
  // logs only the box line.
  logs.clear();
  odp::mirror_flip::MirrorFlipAugmentation().apply(image, Json::array());
  EXPECT_EQ(debug_lines(logs),
            std::vector<std::string>({"Mirror flip original bounding boxes: []"}));
}

// With the default factor 0.3 the products are 0, 0.9, 1.2, 38.4 and 76.5, truncated to 0, 0, 1,
// 38 and 76.
TEST(DimLight, TruncatesTheProductAndKeepsTheBoxList) {
  const cv::Mat values = row_of_values({0, 3, 4, 128, 255});
  const cv::Mat before = values.clone();
  DimLightSimulationAugmentation dim;
  EXPECT_EQ(dim.brightness_factor(), 0.3);
  // Whatever prob is passed, here 0.1, it reads back as 1.0.
  EXPECT_EQ(
      DimLightSimulationAugmentation(kwargs({{"brightness_factor", 0.5}, {"prob", 0.1}})).prob(),
      1.0);
  const Json boxes = {{1, 2, 3, 4}};
  const auto result = dim.apply(values, boxes);
  EXPECT_EQ(first_channel(result.image), std::vector<int>({0, 0, 1, 38, 76}));
  EXPECT_EQ(result.bboxes, boxes);
  // The result is a new image; the input keeps its pixels.
  EXPECT_TRUE(same_pixels(values, before));
  EXPECT_TRUE(same_pixels(DimLightSimulationAugmentation(kwargs({{"brightness_factor", 1.0}}))
                              .apply(values, Json::array())
                              .image,
                          values));
  // Factor 0 blacks out every channel, counted after reshape(1) because countNonZero needs one
  // channel.
  EXPECT_EQ(cv::countNonZero(DimLightSimulationAugmentation(kwargs({{"brightness_factor", 0}}))
                                 .apply(values, Json::array())
                                 .image.reshape(1)),
            0);
  // A non-numeric factor passes construction and is refused with TypeError only when applied.
  EXPECT_THROW(DimLightSimulationAugmentation(kwargs({{"brightness_factor", "dark"}}))
                   .apply(values, Json::array()),
               odp::TypeError);

  LogCapture logs;
  DimLightSimulationAugmentation(kwargs({{"brightness_factor", 0.5}})).apply(values, Json::array());
  EXPECT_EQ(debug_lines(logs),
            std::vector<std::string>({"Dim light simulation applied with brightness factor: 0.5"}));
}

// Depth b keeps the top b bits of each value. At 4, 100 = 0b01100100 becomes 0b01100000 = 96, and
// 255 becomes 240. At 1, only 255 keeps a bit, 128. Depths 8 and 9 change nothing, and 0 clears
// all.
TEST(DepthQuantize, KeepsTheTopBits) {
  const cv::Mat values = row_of_values({0, 15, 16, 100, 255});
  struct Case {
    int bit_depth;
    std::vector<int> expected;
  };
  for (const Case& c :
       {Case{4, {0, 0, 16, 96, 240}}, Case{1, {0, 0, 0, 0, 128}}, Case{8, {0, 15, 16, 100, 255}},
        Case{9, {0, 15, 16, 100, 255}}, Case{0, {0, 0, 0, 0, 0}}}) {
    const auto result = DepthQuantizeAugmentation(kwargs({{"bit_depth", c.bit_depth}}))
                            .apply(values, Json::array());
    EXPECT_EQ(first_channel(result.image), c.expected) << c.bit_depth;
  }
  // The prob of 0.5 reads back as 1.0, and the default depth is 4.
  const DepthQuantizeAugmentation strategy(kwargs({{"bit_depth", 3}, {"prob", 0.5}}));
  EXPECT_EQ(strategy.bit_depth(), 3);
  EXPECT_EQ(strategy.prob(), 1.0);
  EXPECT_EQ(DepthQuantizeAugmentation().bit_depth(), 4);
  // A wrong prob is reported before a wrong bit depth.
  try {
    // Both keywords are wrong here; the message must name prob, so prob is checked first.
    DepthQuantizeAugmentation(kwargs({{"bit_depth", true}, {"prob", "x"}}));
    ADD_FAILURE();
  } catch (const odp::TypeError& error) {
    EXPECT_NE(std::string(error.what()).find("prob"), std::string::npos);
  }

  LogCapture logs;
  // Two lines are logged: the box list, then the depth chosen.
  DepthQuantizeAugmentation(kwargs({{"bit_depth", 6}})).apply(values, Json{{10, 20, 30, 40}});
  EXPECT_EQ(debug_lines(logs),
            std::vector<std::string>({"bit depth original bounding boxes: [[10, 20, 30, 40]]",
                                      "Bit depth reduced to 6 bits per channel"}));
}

// With var 0 the noise equals the mean, so each value becomes v × (1 + mean), truncated and
// clipped. At 0.125, 15 gives 16.875 → 16 and 100 gives 112.5 → 112. At 1, 200 gives 400 → 255. At
// −1 every value is 0.
TEST(Speckle, WithoutSpreadTheNoiseIsTheMean) {
  const cv::Mat values = row_of_values({0, 15, 100, 200, 255});
  struct Case {
    double mean;
    std::vector<int> expected;
  };
  for (const Case& c : {Case{0.0, {0, 15, 100, 200, 255}}, Case{-1.0, {0, 0, 0, 0, 0}},
                        Case{1.0, {0, 30, 200, 255, 255}}, Case{0.125, {0, 16, 112, 225, 255}}}) {
    const auto result = SpeckleNoiseAugmentation(kwargs({{"mean", c.mean}, {"var", 0}}))
                            .apply(values, Json::array());
    EXPECT_EQ(first_channel(result.image), c.expected) << c.mean;
  }
  // Built with only a mean, the strategy has var 0.01 and prob 1.0.
  const SpeckleNoiseAugmentation strategy(kwargs({{"mean", 1}}));
  EXPECT_TRUE(strategy.mean() == 1.0 && strategy.var() == 0.01 && strategy.prob() == 1.0);
  // A negative var is refused when applied, with ValueError, and null boxes with TypeError.
  EXPECT_THROW(SpeckleNoiseAugmentation(kwargs({{"var", -0.1}})).apply(values, Json::array()),
               odp::ValueError);
  EXPECT_THROW(SpeckleNoiseAugmentation().apply(values, Json(nullptr)), odp::TypeError);
}

// Under seed 42 the default warp changes the image, and it repeats both pixels and boxes exactly
// when that seed is set again.
TEST(AffineWarp, RepeatsUnderAFixedSeedAndTurnsBoxesExactly) {
  const cv::Mat image = pattern_image(100, 100);
  const Json boxes = {{10, 20, 30, 40}};
  AffineWarpAugmentation warp;
  AugmentResult first, second;
  {
    odp::ScopedRandomSeed seed(42);
    first = warp.apply(image, boxes);
  }
  {
    odp::ScopedRandomSeed seed(42);
    second = warp.apply(image, boxes);
  }
  EXPECT_TRUE(same_pixels(first.image, second.image));
  EXPECT_EQ(first.bboxes, second.bboxes);
  EXPECT_FALSE(same_pixels(first.image, image));

  // With no shift or scale, a fixed 90° turn about the centre of the 100 × 100 image sends (x, y)
  // to (y, 100 − x). The box spanning x 10..40, y 20..60 becomes x 20..60, y 60..90: [20, 60, 40,
  // 30], with width and height swapped.
  const AffineWarpAugmentation quarter_turn(kwargs({{"shift_limit", Json::array({0, 0})},
                                                    {"scale_limit", Json::array({0, 0})},
                                                    {"rotate_limit", Json::array({90, 90})}}));
  const auto turned = quarter_turn.apply(image, boxes);
  ASSERT_EQ(turned.bboxes.size(), 1U);
  const std::vector<double> expected = {20, 60, 40, 30};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(turned.bboxes[0][i].get<double>(), expected[i], 1e-6);
}

TEST(AffineWarp, MapsFlagNames) {
  // Names need the "cv2." prefix: without it the lookup gives null, and a non-string key throws
  // TypeError.
  EXPECT_EQ(odp::affine_warp::strat_map("cv2.INTER_CUBIC"), cv::INTER_CUBIC);
  EXPECT_EQ(odp::affine_warp::strat_map("cv2.BORDER_REFLECT_101"), cv::BORDER_REFLECT_101);
  EXPECT_EQ(odp::affine_warp::strat_map("INTER_CUBIC"), nullptr);
  EXPECT_THROW(odp::affine_warp::strat_map(1), odp::TypeError);
  EXPECT_THROW(odp::affine_warp::strat_map(nullptr), odp::TypeError);

  // The default warp has prob 0.5, linear interpolation, a constant border and ellipse rotation.
  const AffineWarpAugmentation defaults;
  EXPECT_EQ(defaults.prob(), 0.5);
  EXPECT_EQ(defaults.transform()[0].param("interpolation"), cv::INTER_LINEAR);
  EXPECT_EQ(defaults.transform()[0].param("border_mode"), cv::BORDER_CONSTANT);
  EXPECT_EQ(defaults.transform()[0].param("rotate_method"), "ellipse");
  // One table: a border name given as the interpolation yields that flag.
  const AffineWarpAugmentation crossed(kwargs({{"interpolation", "cv2.BORDER_REFLECT"}}));
  EXPECT_EQ(crossed.transform()[0].param("interpolation"), cv::BORDER_REFLECT);
  // An unknown name maps to nothing, which the transform refuses.
  EXPECT_THROW(AffineWarpAugmentation(kwargs({{"interpolation", "cv2.INTER_MAGIC"}})),
               odp::ValueError);
}

TEST(StrategyAttributes, ConstructorsJoinAndHandOnTheirParameters) {
  // The x and y limits join into [x_min, y_min, x_max, y_max], and the third x entry, 7, is
  // ignored. An x limit with one entry throws IndexError.
  const ShadowAugmentation shadow(kwargs(
      {{"shadow_roi_x", Json::array({0.1, 0.9, 7})}, {"shadow_roi_y", Json::array({0.5, 1.0})}}));
  EXPECT_EQ(shadow.shadows_roi(), Json({0.1, 0.5, 0.9, 1.0}));
  EXPECT_EQ(shadow.transform()[0].param("shadow_roi"), shadow.shadows_roi());
  EXPECT_EQ(ShadowAugmentation().shadows_roi(), Json({0, 0, 1, 1}));
  EXPECT_THROW(ShadowAugmentation(kwargs({{"shadow_roi_x", Json::array({0.1})}})), odp::IndexError);

  // A single positional value is taken as prob.
  CallArgs one_positional;
  one_positional.positional = {0.0};
  EXPECT_NO_THROW(ShadowAugmentation{one_positional});  // a single value is prob, not the region

  // The three drop colour keywords join into [r, g, b]; without them the transform gets [200, 255,
  // 255].
  const RainAugmentation rain(
      kwargs({{"red_drop_color", 10}, {"green_drop_color", 20}, {"blue_drop_color", 30}}));
  EXPECT_EQ(rain.drop_color(), Json({10, 20, 30}));
  EXPECT_EQ(RainAugmentation().transform()[0].param("drop_color"), Json({200, 255, 255}));

  // scale_min and scale_max join into scale_range, and both interpolation entries default to 0. A
  // bool for downscale throws TypeError.
  const ResampleDegradeAugmentation resample(kwargs({{"scale_min", 0.3}, {"scale_max", 0.6}}));
  EXPECT_EQ(resample.scale_range(), Json({0.3, 0.6}));
  EXPECT_EQ(resample.transform()[0].param("interpolation_pair"),
            Json({{"upscale", 0}, {"downscale", 0}}));
  EXPECT_THROW(ResampleDegradeAugmentation(kwargs({{"downscale", true}})), odp::TypeError);

  // The default codec range lists the higher quality first, [50, 20], with jpeg compression.
  EXPECT_EQ(CodecArtifactsAugmentation().transform()[0].param("quality_range"), Json({50, 20}));
  EXPECT_EQ(CodecArtifactsAugmentation().transform()[0].param("compression_type"), "jpeg");

  // With prob 0 the flare never fires, so the image comes back unchanged.
  const LensFlareAugmentation never(kwargs({{"prob", 0.0}}));
  EXPECT_EQ(never.transform()[0].p(), 0.0);
  const cv::Mat image = pattern_image();
  EXPECT_TRUE(same_pixels(never.apply(image, Json::array()).image, image));
  // Given positionally, the fourth value lands in num_flare_circles_lower and the fifth in p,
  // while src_radius keeps 200.
  CallArgs flare_positional;
  flare_positional.positional = {Json::array({0.1, 0.0, 0.9, 0.3}), 0.2, 0.8, 3, 1.0};
  const LensFlareAugmentation flare(flare_positional);
  EXPECT_EQ(flare.transform()[0].param("num_flare_circles_lower"), 3);
  EXPECT_EQ(flare.transform()[0].p(), 1.0);
  EXPECT_EQ(flare.transform()[0].param("src_radius"), 200);
}

TEST(StrategyLists, ListDeclaredBoxesRefuseOtherKindsBeforeLogging) {
  const cv::Mat image = pattern_image();
  // Each strategy here must refuse null, an object or a string as boxes with TypeError, and must
  // do so before writing any debug line.
  const std::vector<std::unique_ptr<ImageAugmentationStrategy>> strict = [] {
    std::vector<std::unique_ptr<ImageAugmentationStrategy>> list;
    for (const char* name :
         {"HueSaturationValueAugmentation", "AffineWarpAugmentation", "MirrorFlipAugmentation",
          "ToneAdjustAugmentation", "DepthQuantizeAugmentation", "DimLightSimulationAugmentation",
          "SaltAndPepperNoiseAugmentation", "SpeckleNoiseAugmentation", "BlurAugmentation"}) {
      list.push_back(create_by_class_name(name));
    }
    return list;
  }();
  LogCapture logs;
  for (const auto& strategy : strict) {
    for (const Json& boxes : {Json(nullptr), Json::object(), Json("boxes")}) {
      EXPECT_THROW(strategy->apply(image, boxes), odp::TypeError);
    }
  }
  EXPECT_TRUE(debug_lines(logs).empty());

  // The others only need a length; a value without one fails before the transform.
  EXPECT_THROW(ChromaJitterAugmentation().apply(image, Json(nullptr)), odp::TypeError);
  // Like null for ChromaJitter, a bare number has no length, so SensorNoise fails before its
  // transform runs.
  EXPECT_THROW(SensorNoiseAugmentation().apply(image, Json(3)), odp::TypeError);

  // Boxes the filter cannot read.
  EXPECT_THROW(HueSaturationValueAugmentation().apply(image, Json{{1, 2, 3}}), odp::IndexError);
  // A string among the four values throws TypeError. require_box_list_result refuses an object but
  // accepts null.
  EXPECT_THROW(HueSaturationValueAugmentation().apply(image, Json{{1, 2, "w", 3}}), odp::TypeError);
  EXPECT_THROW(require_box_list_result(Json::object()), odp::TypeError);
  EXPECT_NO_THROW(require_box_list_result(Json(nullptr)));
}

// Each case gets a fresh LogCapture inside the loop, and the lines must equal the expected list
// exactly, including the leading space of the hue line. Some strategies log the box list first;
// others log only the applied line.
TEST(StrategyLogs, DebugLinesReadParametersBack) {
  const cv::Mat image = pattern_image();
  const Json box = {{10, 20, 30, 40}};
  struct Case {
    std::unique_ptr<ImageAugmentationStrategy> strategy;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases;
  cases.push_back(
      {std::make_unique<HueSaturationValueAugmentation>(),
       {" hsv original bounding boxes: [[10, 20, 30, 40]]",
        "Hue, saturation, and value applied with limits: [-20, 20], [-30, 30], [-20, 20]"}});
  // Lens flare, posterize, fog and grain log only their parameters, with no box line.
  cases.push_back({std::make_unique<LensFlareAugmentation>(kwargs({{"prob", 1.0}})),
                   {"Lens flare applied with flare_roi: [0.0, 0.0, 1.0, 0.5], angle_lower: 0.0, "
                    "angle_upper: 1.0, "
                    "num_flare_circles_lower: 6"}});
  cases.push_back({std::make_unique<SensorNoiseAugmentation>(),
                   {"Sensor noise original bounding boxes: [[10, 20, 30, 40]]",
                    "Sensor noise applied with color shift: [0.01, 0.05], intensity: [0.1, 0.5]"}});
  cases.push_back({std::make_unique<PosterizeAugmentation>(kwargs({{"num_bits", 2}})),
                   {"Posterization applied with num_bits: 2"}});
  cases.push_back({std::make_unique<FogAugmentation>(kwargs({{"alpha_coef", 0.2}})),
                   {"Fog applied with coefficients: 0.2"}});
  // Grain reports its GaussNoise settings as a single line.
  cases.push_back(
      {std::make_unique<GrainOverlayAugmentation>(),
       {"Film grain applied: GaussNoise(std_range=[0.1, 0.2], mean_range=[0, 0], per_channel=True, "
        "noise_scale_factor=1, p=1.0)"}});
  cases.push_back(
      {std::make_unique<BlurAugmentation>(),
       {"blur original bounding boxes: [[10, 20, 30, 40]]", "Blur applied with limit"}});
  cases.push_back({std::make_unique<AffineWarpAugmentation>(kwargs({{"rotate_limit", 0}})),
                   {"affine warp original bounding boxes: [[10, 20, 30, 40]]",
                    "Affine warp transformation applied with shift limit"}});
  cases.push_back({std::make_unique<ToneAdjustAugmentation>(),
                   {"tone adjust original bounding boxes: [[10, 20, 30, 40]]",
                    "Brightness and contrast applied with limits"}});
  cases.push_back({std::make_unique<ChromaJitterAugmentation>(),
                   {"chroma jitter original bounding boxes: [[10, 20, 30, 40]]",
                    "Chroma jitter applied with brightness"}});
  cases.push_back(
      {std::make_unique<SaltAndPepperNoiseAugmentation>(),
       {"Salt and Pepper original bounding boxes: [[10, 20, 30, 40]]",
        "Salt and pepper noise applied with the transform library's built-in SaltAndPepper"}});
  for (auto& c : cases) {
    LogCapture logs;
    c.strategy->apply(image, box);
    EXPECT_EQ(debug_lines(logs), c.lines);
  }
}
