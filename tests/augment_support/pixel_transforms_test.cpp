// The pixel-level transforms: exact values where the effect is a fixed map
// (inversion, solarizing, gray, sepia, gamma, shifts, equalisation), the
// bounds of the random effects, the parameters each refuses, and the
// properties every one of them keeps: an RGB image of the same size, boxes
// untouched, and use from several threads at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "augment_support/refusals.hpp"
#include "augment_support/test_images.hpp"
#include "augment_support/transforms/registry.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_transforms;
using odp::augment_testing::first_channel;
using odp::augment_testing::pattern_image;
using odp::augment_testing::row_of_values;
using odp::augment_testing::same_pixels;

namespace {

// The pixel-level transforms of the catalogue that this suite covers.
const std::vector<std::string>& pixel_transforms() {
  // The names the suite loops over. The first test requires find_transform_declaration to know
  // each one, so a name listed here that the catalogue lacks fails at once. The function-local
  // static builds the list once and returns the same reference on every call.
  static const std::vector<std::string> names = {"AdditiveNoise",
                                                 "AdvancedBlur",
                                                 "AutoContrast",
                                                 "ChannelShuffle",
                                                 "ChromaticAberration",
                                                 "CLAHE",
                                                 "Defocus",
                                                 "Emboss",
                                                 "Equalize",
                                                 "FancyPCA",
                                                 "GaussianBlur",
                                                 "GlassBlur",
                                                 "HEStain",
                                                 "Illumination",
                                                 "InvertImg",
                                                 "MedianBlur",
                                                 "Morphological",
                                                 "MotionBlur",
                                                 "MultiplicativeNoise",
                                                 "NoOp",
                                                 "PlanckianJitter",
                                                 "PlasmaToneAdjust",
                                                 "PlasmaShadow",
                                                 "RandomGamma",
                                                 "RandomGravel",
                                                 "RandomToneCurve",
                                                 "RGBShift",
                                                 "RingingOvershoot",
                                                 "Sharpen",
                                                 "ShotNoise",
                                                 "Solarize",
                                                 "Spatter",
                                                 "Superpixels",
                                                 "TextImage",
                                                 "ToGray",
                                                 "ToRGB",
                                                 "ToSepia",
                                                 "UnsharpMask",
                                                 "ZoomBlur"};
  return names;
}

// Sets p to 1.0 so the effect fires on every call rather than at the default rate of one in two.
// keywords is taken by value, so the caller's Json stays as it was. The box list is empty because
// these checks read only pixels.
cv::Mat run(const std::string& name, Json keywords, const cv::Mat& image) {
  keywords["p"] = 1.0;
  std::vector<Box> boxes;
  return create_transform(name, keywords)->apply(image, boxes);
}

// A 1×1 three-channel image whose channels hold r, g and b in that order, which the checks below
// read as RGB.
cv::Mat pixel(int r, int g, int b) {
  return cv::Mat(1, 1, CV_8UC3, cv::Scalar(r, g, b));
}

// Reads the single pixel of a 1×1 result; on a larger image it would see only the top-left corner.
cv::Vec3b only_pixel(const cv::Mat& image) {
  return image.at<cv::Vec3b>(0, 0);
}

}  // namespace

// Each listed transform is built with p = 1.0 and must return an image of the same size, 8-bit
// with three channels, in a buffer of its own. The box coordinates must come back unchanged,
// including the fractional 50.5 and the edge at the full width 83.
TEST(PixelTransforms, KeepTheSizeMakeRgbAndLeaveBoxesAlone) {
  const cv::Mat image = pattern_image(61, 83);  // odd sizes: no whole vector blocks
  for (const std::string& name : pixel_transforms()) {
    ASSERT_NE(find_transform_declaration(name), nullptr) << name;
    const auto transform = create_transform(name, {{"p", 1.0}});
    std::vector<Box> boxes = {{1, 2, 30, 40}, {50.5, 0, 83, 61}};
    const cv::Mat out = transform->apply(image, boxes);
    EXPECT_EQ(out.size(), image.size()) << name;
    EXPECT_EQ(out.type(), CV_8UC3) << name;
    // Comparing data pointers catches a transform that returns the input Mat itself, whose buffer
    // the caller's image would then share.
    EXPECT_NE(out.data, image.data) << name << " returned its input";
    EXPECT_EQ(boxes[0].x_min, 1) << name;
    EXPECT_EQ(boxes[0].y_max, 40) << name;
    EXPECT_EQ(boxes[1].x_min, 50.5) << name;
    EXPECT_EQ(boxes[1].x_max, 83) << name;
  }
}

// Built with no keywords at all, each transform must report 0.5 as its probability, and ToRGB
// alone 1.0.
TEST(PixelTransforms, RandomEffectsDefaultToHalfTheCalls) {
  for (const std::string& name : pixel_transforms()) {
    const double expected = name == "ToRGB" ? 1.0 : 0.5;  // a conversion, not an effect
    EXPECT_EQ(create_transform(name)->p(), expected) << name;
  }
}

TEST(PixelTransforms, ApplyFromManyThreadsAtOnce) {
  // Every transform from four threads at once; the thread sanitizer run
  // checks that no call writes what another reads.
  const cv::Mat image = pattern_image(40, 56);
  // Transforms are created once on this thread and then shared. The threads therefore call apply
  // on the same objects at the same time, not on copies.
  std::vector<std::unique_ptr<Transform>> transforms;
  for (const std::string& name : pixel_transforms()) {
    transforms.push_back(create_transform(name, {{"p", 1.0}}));
  }
  std::vector<std::thread> threads;
  // One counter per thread: each thread adds only to failures[t], so no counter is written by two
  // threads.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value so each thread keeps its own index; image and transforms are shared
    // by reference and only read.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2; ++round) {
        for (const auto& transform : transforms) {
          std::vector<Box> boxes;
          const cv::Mat out = transform->apply(image, boxes);
          // The bool adds 1 for each output of the wrong size or type, over two rounds of every
          // transform.
          failures[t] += out.size() != image.size() || out.type() != CV_8UC3;
        }
      }
    });
  }
  // Every thread is joined before failures is read, so the comparison sees all increments.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(PixelTransforms, RefuseParametersThatMeanNothing) {
  // Each row names a transform, its keywords and whether TypeError (true) or ValueError (false) is
  // expected. A Solarize threshold of 300 is a number out of range, while "high" is the wrong
  // kind. The integer 8 for CLAHE's tile grid and the float 2.0 for GlassBlur's iterations also
  // count as the wrong kind.
  odp::augment_testing::expect_refusals({
      {"Solarize", {{"threshold", 300}}, false},
      {"Solarize", {{"threshold", "high"}}, true},
      {"RandomGamma", {{"gamma_limit", Json::array({0, 120})}}, false},
      {"RGBShift", {{"r_shift_limit", Json::array({20, -20})}}, false},
      {"ToGray", {{"num_output_channels", 1}}, false},
      {"ToGray", {{"method", "luminance"}}, false},
      {"ToRGB", {{"num_output_channels", 4}}, false},
      {"Equalize", {{"mask", Json::array({1, 2})}}, false},
      {"Equalize", {{"mode", "numpy"}}, false},
      {"AutoContrast", {{"cutoff", 60}}, false},
      {"AutoContrast", {{"ignore", 1.5}}, true},
      {"CLAHE", {{"tile_grid_size", Json::array({0, 8})}}, false},
      {"CLAHE", {{"tile_grid_size", 8}}, true},
      {"GaussianBlur", {{"blur_limit", Json::array({0, 0})}, {"sigma_limit", 0}}, false},
      {"MedianBlur", {{"blur_limit", 2}}, false},
      {"MotionBlur", {{"direction_range", Json::array({-2, 1})}}, false},
      {"Defocus", {{"radius", 0}}, false},
      {"Defocus", {{"radius", 500}}, false},
      {"GlassBlur", {{"max_delta", 0}}, false},
      {"GlassBlur", {{"iterations", 2.0}}, true},
      {"ZoomBlur", {{"max_factor", 0.9}}, false},
      {"Sharpen", {{"kernel_size", 4}}, false},
      {"Morphological", {{"operation", "opening"}}, false},
      {"AdditiveNoise", {{"noise_type", "poisson"}}, false},
      {"AdditiveNoise", {{"noise_params", {{"scale_range", Json::array({0.1, 0.2})}}}}, false},
      {"AdditiveNoise", {{"noise_params", Json::array()}}, true},
      {"AdditiveNoise", {{"approximation", 0}}, false},
      {"ShotNoise", {{"poisson", -1}}, false},
      {"PlanckianJitter", {{"temperature_limit", Json::array({500, 6000})}}, false},
      {"PlanckianJitter", {{"factor", 2}}, false},
      {"PlasmaShadow", {{"shadow_roi", Json::array({0.5, 0, 0.2, 1})}}, false},
      {"PlasmaShadow", {{"shadow_dimension", 1.5}}, true},
      {"PlasmaToneAdjust", {{"roughness", 0}}, false},
      {"RandomGravel", {{"gravel_roi", Json::array({0, 0, 1})}}, false},
      {"HEStain", {{"method", "preset"}}, false},
      {"HEStain", {{"method", "preset"}, {"preset", "sepia"}}, false},
      {"Spatter", {{"mode", "snow"}}, false},
      {"Spatter", {{"color", Json::array({0, 0, 300})}}, false},
      {"Superpixels", {{"n_segments", 0}}, false},
      {"Superpixels", {{"p_replace", 1.5}}, false},
      {"TextImage", {{"text", 5}}, true},
      {"TextImage", {{"font_size", 0}}, false},
      {"ChromaticAberration", {{"mode", "yellow"}}, false},
      {"ChromaticAberration", {{"interpolation", 7}}, false},
  });
}

TEST(PixelTransforms, TakeTheCatalogueDefaultsAsTheyStand) {
  // The keyword forms configurations pass: integers where reals could be,
  // single numbers for ranges, lists for tuples.
  const std::pair<const char*, Json> cases[] = {
      {"PlanckianJitter", {{"factor", 0.1}}},
      {"PlasmaToneAdjust", {{"brightness", 0.2}, {"contrast", 0.2}}},
      {"PlasmaShadow", {{"shadow_dimension", 4}, {"shadow_roi", Json::array({0, 0, 1, 1})}}},
      {"RandomGamma", {{"gamma_limit", Json::array({80, 120})}}},
      {"RandomGravel", {{"gravel_roi", Json::array({0, 0, 1, 1})}}},
      {"RandomToneCurve", {{"scale", 0.1}}},
      {"RGBShift", {{"r_shift_limit", 20}, {"g_shift_limit", 20}, {"b_shift_limit", 20}}},
      {"RingingOvershoot", {{"blur_limit", 7}}},
      {"Sharpen", {{"alpha", Json::array({0.2, 0.5})}, {"lightness", Json::array({0.5, 1.0})}}},
      {"ShotNoise", {{"gauss", 10.0}, {"poisson", 10.0}}},
      {"Solarize", {{"threshold", 128}}},
      {"Spatter", {{"mean", 0.65}, {"std", 0.3}}},
      {"Superpixels", {{"p_replace", 0.1}, {"n_segments", 100}}},
      {"TextImage", {{"text", "Sample"}, {"font_size", 32}}},
      {"ToGray", {{"p", 0.5}}},
      {"ToRGB", {{"p", 0.5}}},
      {"ToSepia", {{"p", 0.5}}},
      {"UnsharpMask", {{"blur_limit", Json::array({3, 7})}}},
      {"ZoomBlur", {{"max_factor", 1.4}}},
  };
  const cv::Mat image = pattern_image(48, 64);
  // Each case is copied so p can be set without changing the table, then applied once; only the
  // output size is checked.
  for (const auto& [name, keywords] : cases) {
    Json with_p = keywords;
    with_p["p"] = 1.0;
    std::vector<Box> boxes;
    EXPECT_EQ(create_transform(name, with_p)->apply(image, boxes).size(), image.size()) << name;
  }
  // A single shift limit of 20 is read back as the symmetric range [-20, 20]. A single ZoomBlur
  // max_factor of 1.4 becomes [1.0, 1.4], with its lower end fixed at 1 rather than mirrored.
  EXPECT_EQ(create_transform("RGBShift", {{"r_shift_limit", 20}})->param("r_shift_limit"),
            Json({-20, 20}));
  EXPECT_EQ(create_transform("ZoomBlur", {{"max_factor", 1.4}})->param("max_factor"),
            Json({1.0, 1.4}));
}

// Solarize inverts values at or above the threshold. At 128, the value 128 becomes 127 and 200
// becomes 55, while 127 stays. The range [201, 201] draws 201, so only 255 flips to 0 and 200
// stays. A threshold of 0 inverts every value, the same as InvertImg.
TEST(PixelTransforms, InvertAndSolarizeMapEachValue) {
  const cv::Mat values = row_of_values({0, 1, 127, 128, 200, 255});
  EXPECT_EQ(first_channel(run("InvertImg", {}, values)),
            std::vector<int>({255, 254, 128, 127, 55, 0}));
  EXPECT_EQ(first_channel(run("Solarize", {{"threshold", 128}}, values)),
            std::vector<int>({0, 1, 127, 127, 55, 0}));
  EXPECT_EQ(first_channel(run("Solarize", {{"threshold", Json::array({201, 201})}}, values)),
            std::vector<int>({0, 1, 127, 128, 200, 0}));
  EXPECT_TRUE(
      same_pixels(run("Solarize", {{"threshold", 0}}, values), run("InvertImg", {}, values)));
}

// gamma_limit is in hundredths, so [200, 200] is a gamma of 2. Then 51 gives 10.2, which rounds to
// 10, and 128 gives 64.25, which rounds to 64. [100, 100] is gamma 1 and must change nothing.
TEST(PixelTransforms, GammaAndRgbShiftMapEachValue) {
  const cv::Mat values = row_of_values({0, 51, 128, 255});
  // 255 * (v / 255)^2, rounded.
  EXPECT_EQ(first_channel(run("RandomGamma", {{"gamma_limit", Json::array({200, 200})}}, values)),
            std::vector<int>({0, 10, 64, 255}));
  EXPECT_TRUE(
      same_pixels(run("RandomGamma", {{"gamma_limit", Json::array({100, 100})}}, values), values));

  cv::Mat two(1, 2, CV_8UC3);
  two.at<cv::Vec3b>(0, 0) = {100, 5, 250};
  two.at<cv::Vec3b>(0, 1) = {240, 100, 0};
  // Shifts saturate at the ends of 0..255. Green 5 − 10 gives 0 and red 240 + 30 gives 255, while
  // blue, given the single number 0, does not move.
  const cv::Mat shifted = run("RGBShift",
                              {{"r_shift_limit", Json::array({30, 30})},
                               {"g_shift_limit", Json::array({-10, -10})},
                               {"b_shift_limit", 0}},
                              two);
  EXPECT_EQ(shifted.at<cv::Vec3b>(0, 0), cv::Vec3b(130, 0, 250));
  EXPECT_EQ(shifted.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 90, 0));
}

// The default ToGray must equal OpenCV's RGB luma copied into all three channels.
TEST(PixelTransforms, GrayConversionsGiveThreeEqualChannels) {
  const cv::Mat image = pattern_image(20, 30);
  cv::Mat luma, expected;
  cv::cvtColor(image, luma, cv::COLOR_RGB2GRAY);
  cv::cvtColor(luma, expected, cv::COLOR_GRAY2RGB);
  EXPECT_TRUE(same_pixels(run("ToGray", {}, image), expected));

  const cv::Mat one = pixel(10, 200, 50);
  // For the pixel (10, 200, 50), max takes 200. Average gives 260 / 3 = 86.7, which rounds to 87.
  // Desaturation takes the middle of max and min, (200 + 10) / 2 = 105. from_lab takes the L
  // channel of OpenCV's RGB-to-Lab conversion.
  EXPECT_EQ(only_pixel(run("ToGray", {{"method", "max"}}, one)), cv::Vec3b::all(200));
  EXPECT_EQ(only_pixel(run("ToGray", {{"method", "average"}}, one)), cv::Vec3b::all(87));
  EXPECT_EQ(only_pixel(run("ToGray", {{"method", "desaturation"}}, one)), cv::Vec3b::all(105));
  cv::Mat lab;
  cv::cvtColor(one, lab, cv::COLOR_RGB2Lab);
  EXPECT_EQ(only_pixel(run("ToGray", {{"method", "from_lab"}}, one)),
            cv::Vec3b::all(lab.at<cv::Vec3b>(0, 0)[0]));

  // The main colour axis of a run of grays is the gray axis itself:
  // stretched to 0..255, darkest to lightest.
  const cv::Mat grays = row_of_values({40, 60, 100, 120});
  // The stretch sends 40 to 0 and 120 to 255. So 60 gives 20 / 80 × 255 = 63.75, which rounds to
  // 64, and 100 gives 191.25, which rounds to 191.
  EXPECT_EQ(first_channel(run("ToGray", {{"method", "pca"}}, grays)),
            std::vector<int>({0, 64, 191, 255}));
  // These methods must also give three identical channels on the patterned image, not just on one
  // pixel.
  for (const char* method : {"pca", "from_lab", "desaturation"}) {
    const cv::Mat out = run("ToGray", {{"method", method}}, image);
    cv::Mat channels[3];
    cv::split(out, channels);
    EXPECT_TRUE(same_pixels(channels[0], channels[1]) && same_pixels(channels[1], channels[2]))
        << method;
  }
}

TEST(PixelTransforms, SepiaIsAFixedMixOfTheChannels) {
  // The values match the widely used sepia coefficients. Red is 0.393 × 50 + 0.769 × 100 + 0.189 ×
  // 150 = 124.9, which rounds to 125. On white, red and green overflow and clip at 255, while blue
  // gets 0.937 × 255 = 238.9, which rounds to 239.
  EXPECT_EQ(only_pixel(run("ToSepia", {}, pixel(50, 100, 150))), cv::Vec3b(125, 111, 87));
  EXPECT_EQ(only_pixel(run("ToSepia", {}, pixel(255, 255, 255))), cv::Vec3b(255, 255, 239));
}

TEST(PixelTransforms, ToRgbRepeatsGrayAndKeepsRgb) {
  const cv::Mat image = pattern_image(5, 7);
  // An RGB input comes back with the same pixels, and a one-channel gray image is repeated into
  // three equal channels.
  EXPECT_TRUE(same_pixels(run("ToRGB", {}, image), image));
  cv::Mat gray(3, 4, CV_8UC1, cv::Scalar(77));
  EXPECT_TRUE(same_pixels(run("ToRGB", {}, gray), cv::Mat(3, 4, CV_8UC3, cv::Scalar::all(77))));
}

TEST(PixelTransforms, ChannelShuffleOnlyReordersChannels) {
  const cv::Mat image = pattern_image(9, 11);
  cv::Mat inputs[3];
  cv::split(image, inputs);
  std::set<std::vector<int>> orders;
  // Each seed fixes one draw. Every output channel is matched to the input channel with identical
  // pixels, and the sorted sources must be 0, 1, 2. A channel that is duplicated, lost or altered
  // leaves a repeat or a −1 and fails.
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    odp::ScopedRandomSeed scoped(seed);
    cv::Mat outputs[3];
    cv::split(run("ChannelShuffle", {}, image), outputs);
    std::vector<int> order;
    for (const cv::Mat& output : outputs) {
      int source = -1;
      for (int c = 0; c < 3; ++c) {
        if (same_pixels(output, inputs[c])) source = c;
      }
      order.push_back(source);
    }
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, std::vector<int>({0, 1, 2})) << "seed " << seed;
    orders.insert(order);
  }
  EXPECT_GT(orders.size(), 3U);  // 30 draws of 6 orders
}

// The default per-channel mode must equal cv::equalizeHist run on each channel separately.
TEST(PixelTransforms, EqualizeFollowsOpenCvAndPil) {
  const cv::Mat image = pattern_image(32, 40);
  cv::Mat channels[3];
  cv::split(image, channels);
  for (cv::Mat& channel : channels) cv::equalizeHist(channel, channel);
  cv::Mat expected;
  cv::merge(channels, 3, expected);
  EXPECT_TRUE(same_pixels(run("Equalize", {}, image), expected));

  // PIL: step = (512 - 128) // 255 = 1; each value moves to the count below it.
  cv::Mat values(1, 512, CV_8UC3);
  // The row holds 256 pixels of 0, 128 of 100 and 128 of 200. The count below 0 is 0, so 0 stays
  // 0. The counts below 100 and 200 are 256 and 384, and both clip to 255.
  values.colRange(0, 256).setTo(cv::Scalar::all(0));
  values.colRange(256, 384).setTo(cv::Scalar::all(100));
  values.colRange(384, 512).setTo(cv::Scalar::all(200));
  const cv::Mat pil = run("Equalize", {{"mode", "pil"}}, values);
  EXPECT_EQ(pil.at<cv::Vec3b>(0, 0), cv::Vec3b::all(0));
  EXPECT_EQ(pil.at<cv::Vec3b>(0, 300), cv::Vec3b::all(255));
  // Too few pixels for a step: PIL leaves the image alone.
  EXPECT_TRUE(same_pixels(run("Equalize", {{"mode", "pil"}}, image.row(0)), image.row(0)));
  // The luma only: a gray image stays gray.
  const cv::Mat gray = run("Equalize", {{"by_channels", false}}, row_of_values({10, 20, 30}));
  // Only the middle pixel is checked: with luma equalised alone, its first and third channels must
  // still match.
  EXPECT_EQ(gray.at<cv::Vec3b>(0, 1)[0], gray.at<cv::Vec3b>(0, 1)[2]);
}

// In PIL mode each channel is stretched between its own minimum and maximum. Red 50..150 and blue
// 10..30 both send their middle value to 127.5, which rounds to 128. The all-zero green channel
// has no range and keeps 0.
TEST(PixelTransforms, AutoContrastStretchesEachChannel) {
  cv::Mat values(1, 3, CV_8UC3);
  values.at<cv::Vec3b>(0, 0) = {50, 0, 10};
  values.at<cv::Vec3b>(0, 1) = {100, 0, 20};
  values.at<cv::Vec3b>(0, 2) = {150, 0, 30};
  const cv::Mat pil = run("AutoContrast", {{"method", "pil"}}, values);
  EXPECT_EQ(pil.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(pil.at<cv::Vec3b>(0, 1), cv::Vec3b(128, 0, 128));  // a flat channel stays
  EXPECT_EQ(pil.at<cv::Vec3b>(0, 2), cv::Vec3b(255, 0, 255));
  // The default method is checked only at the ends: the darkest red must reach 0 and the brightest
  // 255.
  const cv::Mat cdf = run("AutoContrast", {}, values);
  EXPECT_EQ(cdf.at<cv::Vec3b>(0, 0)[0], 0);
  EXPECT_EQ(cdf.at<cv::Vec3b>(0, 2)[0], 255);
}

// Each entry sets a strength to zero, or gives an empty text or a ZoomBlur factor of 1. The output
// must then match the input pixel for pixel.
TEST(PixelTransforms, ColourChangesWithNoStrengthLeaveTheImage) {
  const cv::Mat image = pattern_image(24, 32);
  const std::pair<const char*, Json> identities[] = {
      {"FancyPCA", {{"alpha", 0}}},
      {"PlanckianJitter", {{"temperature_limit", Json::array({6500, 6500})}}},
      {"PlanckianJitter", {{"factor", 0}}},
      {"MultiplicativeNoise", {{"multiplier", 1}}},
      {"MultiplicativeNoise", {{"multiplier", 1}, {"elementwise", true}}},
      {"Illumination", {{"intensity_range", Json::array({0, 0})}}},
      {"PlasmaToneAdjust", {{"brightness", 0}, {"contrast", 0}}},
      {"PlasmaShadow", {{"shadow_intensity_range", Json::array({0, 0})}}},
      {"ChromaticAberration", {{"primary_distortion_limit", 0}, {"secondary_distortion_limit", 0}}},
      {"ShotNoise", {{"gauss", 0}, {"poisson", 0}}},
      {"Superpixels", {{"p_replace", 0}}},
      {"TextImage", {{"text", ""}}},
      {"ZoomBlur", {{"max_factor", 1}}},
      {"Emboss", {{"alpha", 0}}},
      {"Sharpen", {{"alpha", 0}}},
      {"UnsharpMask", {{"alpha", 0}}},
  };
  for (const auto& [name, keywords] : identities) {
    EXPECT_TRUE(same_pixels(run(name, keywords, image), image)) << name << " " << keywords.dump();
  }
  // Stain amounts scaled by 1 and shifted by 0: the density round trip
  // loses at most a rounding step.
  const cv::Mat stained = run("HEStain",
                              {{"intensity_scale_range", Json::array({1, 1})},
                               {"intensity_shift_range", Json::array({0, 0})},
                               {"augment_background", true}},
                              image);
  // NORM_INF is the largest absolute difference over all pixels and channels, so no value may move
  // by more than 1.
  EXPECT_LE(cv::norm(stained, image, cv::NORM_INF), 1);
}

// A 4000 K draw on mid grey must raise red, keep green at exactly 128 and lower blue, in both the
// blackbody and cied modes.
TEST(PixelTransforms, WarmLightRaisesRedAndLowersBlue) {
  const cv::Mat grey(4, 4, CV_8UC3, cv::Scalar::all(128));
  for (const char* mode : {"blackbody", "cied"}) {
    const cv::Vec3b warm =
        run("PlanckianJitter", {{"mode", mode}, {"temperature_limit", Json::array({4000, 4000})}},
            grey)
            .at<cv::Vec3b>(0, 0);
    EXPECT_GT(warm[0], 128) << mode;
    EXPECT_EQ(warm[1], 128) << mode;
    EXPECT_LT(warm[2], 128) << mode;
  }
}

TEST(PixelTransforms, ToneCurveKeepsBlackWhiteAndOrder) {
  std::vector<int> all(256);
  for (int v = 0; v < 256; ++v) all[static_cast<std::size_t>(v)] = v;
  cv::Mat values(1, 256, CV_8UC3);
  // Column v holds gray v in all three channels, so the output's first channel reads off the tone
  // curve point by point.
  for (int v = 0; v < 256; ++v) values.at<cv::Vec3b>(0, v) = cv::Vec3b::all(static_cast<uchar>(v));
  // For five seeds, the curve must keep 0 at 0 and 255 at 255, and must never decrease.
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    odp::ScopedRandomSeed scoped(seed);
    const std::vector<int> curve = first_channel(run("RandomToneCurve", {{"scale", 0.05}}, values));
    EXPECT_EQ(curve.front(), 0);
    EXPECT_EQ(curve.back(), 255);
    EXPECT_TRUE(std::is_sorted(curve.begin(), curve.end())) << "seed " << seed;
  }
}

// Each case must move pixels only in its stated direction, and the final check stops a case from
// passing by changing nothing.
TEST(PixelTransforms, DrawnChangesStayOnTheirSide) {
  const cv::Mat image = pattern_image(48, 64);
  // Brightening never darkens, darkening never brightens.
  const std::tuple<const char*, Json, bool> cases[] = {
      {"Illumination", {{"effect_type", "brighten"}, {"mode", "gaussian"}}, true},
      {"Illumination", {{"effect_type", "darken"}, {"mode", "corner"}}, false},
      {"Illumination", {{"effect_type", "darken"}, {"mode", "linear"}}, false},
      {"PlasmaShadow", {}, false},
      {"PlasmaToneAdjust", {{"brightness", Json::array({0.2, 0.2})}, {"contrast", 0}}, true},
      {"Spatter", {{"mode", "rain"}}, true},
      {"Morphological", {{"operation", "dilation"}}, true},
      {"Morphological", {{"operation", "erosion"}}, false},
  };
  for (const auto& [name, keywords, brighter] : cases) {
    const cv::Mat out = run(name, keywords, image);
    cv::Mat change;
    // The difference is taken in signed 16-bit, so darkening shows as negative values instead of
    // being clipped to 0 as an 8-bit subtraction would do.
    cv::subtract(out, image, change, cv::noArray(), CV_16S);
    double lowest = 0, highest = 0;
    // reshape(1) views the three channels as one because minMaxLoc needs a single channel; lowest
    // and highest then span every channel.
    cv::minMaxLoc(change.reshape(1), &lowest, &highest);
    if (brighter) {
      EXPECT_GE(lowest, 0) << name << " " << keywords.dump();
    } else {
      EXPECT_LE(highest, 0) << name << " " << keywords.dump();
    }
    EXPECT_FALSE(same_pixels(out, image)) << name << " " << keywords.dump();
  }
}

// The region fractions apply to 60 rows, so 0.5 gives row 30 and 0.55 gives row 33. The untouched
// band is 26 rows high, which is 30 minus the 4-pixel reach, and clears both regions. Each output
// must still differ somewhere below.
TEST(PixelTransforms, RegionalEffectsStayInsideTheirRegion) {
  const cv::Mat image = pattern_image(60, 80);
  // The regions start at rows 30 and 33; stones reach 4 pixels past their patch.
  const cv::Rect outside_top(0, 0, 80, 26);
  for (const auto& [name, keywords] : std::vector<std::pair<const char*, Json>>{
           {"RandomGravel", {{"gravel_roi", Json::array({0, 0.55, 1, 1})}}},
           {"PlasmaShadow", {{"shadow_roi", Json::array({0, 0.5, 1, 1})}}}}) {
    const cv::Mat out = run(name, keywords, image);
    EXPECT_TRUE(same_pixels(out(outside_top), image(outside_top))) << name;
    EXPECT_FALSE(same_pixels(out, image)) << name;
  }
}

TEST(PixelTransforms, TextIsDrawnInItsColourInsideTheImage) {
  const cv::Mat white(60, 200, CV_8UC3, cv::Scalar::all(255));
  // On white, black strokes show as gray values below 128. gray < 128 gives a 255 mask where true,
  // so countNonZero counts those pixels.
  const cv::Mat out = run("TextImage", {{"text", "Sample"}, {"font_size", 20}}, white);
  cv::Mat gray;
  cv::cvtColor(out, gray, cv::COLOR_RGB2GRAY);
  EXPECT_GT(cv::countNonZero(gray < 128), 30);  // dark strokes of black text
  // A text wider and taller than the image is cut off, not refused.
  const cv::Mat tiny(8, 8, CV_8UC3, cv::Scalar::all(255));
  // The two lines at size 30 cannot fit 8 × 8 pixels; the call must still return that size rather
  // than throw.
  const cv::Mat clipped =
      run("TextImage", {{"text", "Much too long\nfor it"}, {"font_size", 30}}, tiny);
  EXPECT_EQ(clipped.size(), tiny.size());
}

// With p_replace 1, every segment takes its mean, so there can be no more colours than the 12
// segments. The lower bound of 4 fails a result that collapses into very few regions.
TEST(PixelTransforms, SuperpixelsFillChosenSegmentsWithTheirMean) {
  const cv::Mat image = pattern_image(48, 64);
  const cv::Mat out = run("Superpixels", {{"p_replace", 1}, {"n_segments", 12}}, image);
  std::set<std::vector<uchar>> colours;
  for (int r = 0; r < out.rows; ++r) {
    for (int c = 0; c < out.cols; ++c) {
      const auto px = out.at<cv::Vec3b>(r, c);
      colours.insert({px[0], px[1], px[2]});
    }
  }
  EXPECT_LE(colours.size(), 12U);
  EXPECT_GE(colours.size(), 4U);
  // The mean colour is kept: filling changes no channel's total by much.
  EXPECT_NEAR(cv::mean(out)[0], cv::mean(image)[0], 1.0);
}

TEST(PixelTransforms, StainedBackgroundStaysWhenAskedTo) {
  cv::Mat image(20, 20, CV_8UC3, cv::Scalar(245, 245, 245));
  image(cv::Rect(5, 5, 10, 10)).setTo(cv::Scalar(120, 60, 160));  // purple tissue
  for (const char* method : {"random_preset", "macenko"}) {
    const cv::Mat out = run("HEStain",
                            {{"method", method},
                             {"intensity_scale_range", Json::array({1.5, 1.5})},
                             {"intensity_shift_range", Json::array({0.1, 0.1})}},
                            image);
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b::all(245)) << method;
    EXPECT_NE(out.at<cv::Vec3b>(10, 10), cv::Vec3b(120, 60, 160)) << method;
  }
}

// Each run builds a fresh transform inside its own ScopedRandomSeed(11) block, so both draws start
// from the same state and must give identical pixels. MultiplicativeNoise is set elementwise so
// its draw covers every pixel.
TEST(PixelTransforms, RandomEffectsRepeatUnderTheSameSeed) {
  const cv::Mat image = pattern_image();
  for (const char* name :
       {"AdditiveNoise", "ShotNoise", "MultiplicativeNoise", "Spatter", "PlasmaShadow",
        "PlasmaToneAdjust", "GlassBlur", "RandomGravel", "Superpixels", "ChannelShuffle",
        "FancyPCA", "ChromaticAberration", "HEStain", "AdvancedBlur", "MotionBlur"}) {
    const Json keywords =
        std::string(name) == "MultiplicativeNoise" ? Json{{"elementwise", true}} : Json::object();
    cv::Mat first, second;
    {
      odp::ScopedRandomSeed seed(11);
      first = run(name, keywords, image);
    }
    {
      odp::ScopedRandomSeed seed(11);
      second = run(name, keywords, image);
    }
    EXPECT_TRUE(same_pixels(first, second)) << name;
  }
}
