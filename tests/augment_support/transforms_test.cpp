// The transforms by class name: construction from keyword parameters, the
// values each refuses, and what the pixel-level effects do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/refusals.hpp"
#include "augment_support/test_images.hpp"
#include "augment_support/transforms/compose.hpp"
#include "augment_support/transforms/registry.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_transforms;
using odp::augment_testing::pattern_image;
using odp::augment_testing::same_pixels;

namespace {

// Takes the keywords by value, so the caller's object is never changed, and overwrites any "p"
// with 1.0 so the effect is not skipped at random. The box list is empty because these tests look
// at pixels only.
cv::Mat run(const std::string& name, Json keywords, const cv::Mat& image) {
  keywords["p"] = 1.0;
  std::vector<Box> boxes;
  return create_transform(name, keywords)->apply(image, boxes);
}

}  // namespace

TEST(TransformRegistry, EveryTransformBuildsWithDefaultsAndGivesAnRgbImage) {
  const cv::Mat image = pattern_image(96, 128);
  // Sorted with no neighbours equal means no class name is registered twice.
  const auto names = transform_class_names();
  // One line per class, sorted, so parallel additions do not collide.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    const Declaration* declaration = find_transform_declaration(name);
    ASSERT_NE(declaration, nullptr) << name;
    EXPECT_EQ(declaration->class_name, name);
    // Every declaration ends with "p", so "p" is always the last parameter.
    EXPECT_EQ(declaration->params.back().name, "p") << name;
    // Three kinds of transform cannot work from their defaults here: the
    // refused ones, crops and resizes that need a size, and crops larger
    // than this image. The catalogue's suite builds each with what it needs.
    try {
      // Only "p" is given here; every other parameter takes its default.
      const cv::Mat out = run(name, Json::object(), image);
      EXPECT_FALSE(out.empty()) << name;
      EXPECT_EQ(out.type(), CV_8UC3) << name;
    } catch (const odp::Error& error) {
      const std::string text = error.what();
      // A failure is accepted only if its message matches one of the three known kinds. Any other
      // error fails the test and names the class.
      EXPECT_TRUE(text.find(" cannot be used here: ") != std::string::npos ||
                  text.find("missing required argument") != std::string::npos ||
                  text.find("larger than the image") != std::string::npos)
          << name << ": " << text;
    }
  }
  // A misspelled class name raises KeyError. A lookup by declaration returns nullptr for a
  // wrong-case name instead of throwing.
  EXPECT_THROW(create_transform("Blurr"), odp::KeyError);
  EXPECT_EQ(find_transform_declaration("blur"), nullptr);  // names are exact
}

TEST(TransformRegistry, PixelTransformsChangeThePixelsButNotTheSize) {
  const cv::Mat image = pattern_image(96, 128);
  for (const char* name :
       {"Blur", "ChromaJitter", "Downscale", "GaussNoise", "HueSaturationValue", "ImageCompression",
        "Posterize", "RandomFog", "RandomLensFlare", "RandomRain", "RandomShadow", "RandomSnow",
        "RandomToneAdjust", "SaltAndPepper", "SensorNoise"}) {
    // At defaults and with p forced to 1, each of these must alter the pattern. The pattern's
    // neighbouring pixels all differ, so even a blur shows.
    const cv::Mat out = run(name, Json::object(), image);
    EXPECT_EQ(out.size(), image.size()) << name;
    EXPECT_FALSE(same_pixels(out, image)) << name << " changed nothing";
  }
}

TEST(TransformRegistry, RefusesParametersThatMeanNothing) {
  // Covers out-of-range values, non-integer numbers where an integer is wanted (even 4.0),
  // reversed ranges such as rotate_limit [45, -45], unknown mode strings such as "gif", "circle",
  // "hail" and "texture", and a colour with two components.
  odp::augment_testing::expect_refusals({
      {"Posterize", {{"num_bits", 9}}, false},
      {"Posterize", {{"num_bits", -1}}, false},
      {"Posterize", {{"num_bits", 4.0}}, true},
      {"Blur", {{"blur_limit", 2}}, false},
      {"Blur", {{"blur_limit", 7.5}}, true},
      {"ImageCompression", {{"quality_range", Json::array({0, 50})}}, false},
      {"ImageCompression", {{"compression_type", "gif"}}, false},
      {"ImageCompression", {{"compression_type", 1}}, true},
      {"Downscale", {{"scale_range", Json::array({0.5, 1.0})}}, false},
      {"Downscale", {{"interpolation_pair", {{"downscale", 9}, {"upscale", 0}}}}, false},
      {"Downscale", {{"interpolation_pair", 0}}, true},
      {"ShiftScaleRotate", {{"interpolation", nullptr}}, false},
      {"ShiftScaleRotate", {{"rotate_limit", Json::array({45, -45})}}, false},
      {"ShiftScaleRotate", {{"rotate_method", "circle"}}, false},
      {"HueSaturationValue", {{"hue_shift_limit", "wide"}}, true},
      {"SaltAndPepper", {{"amount", Json::array({0.1, 1.5})}}, false},
      {"GaussNoise", {{"std_range", Json::array({0.3, 0.1})}}, false},
      {"RandomRain", {{"rain_type", "hail"}}, false},
      {"RandomRain", {{"drop_color", Json::array({200, 255})}}, false},
      {"RandomShadow", {{"shadow_dimension", 2}}, false},
      {"RandomLensFlare", {{"flare_roi", Json::array({0.5, 0.0, 0.2, 1.0})}}, false},
      {"RandomSnow", {{"method", "texture"}}, false},
      {"RandomFog", {{"fog_coef_range", Json::array({0.5, 1.2})}}, false},
      {"SensorNoise", {{"color_shift", 0.1}}, true},
      {"MirrorFlip", {{"p", 1.5}}, false},
      {"MirrorFlip", {{"flip_axis", 1}}, true},
  });
}

TEST(TransformRegistry, HoldsParametersForReadBackInTheirNormalisedForm) {
  // A single number becomes a range. Hue 10 becomes the symmetric [-10, 10], and brightness 0.3
  // becomes [1 - 0.3, 1 + 0.3] = [0.7, 1.3]. A scalar such as alpha_coef stays a scalar.
  EXPECT_EQ(
      create_transform("HueSaturationValue", {{"hue_shift_limit", 10}})->param("hue_shift_limit"),
      Json({-10, 10}));
  EXPECT_EQ(create_transform("ChromaJitter", {{"brightness", 0.3}})->param("brightness"),
            Json({0.7, 1.3}));
  EXPECT_EQ(create_transform("RandomFog", {{"alpha_coef", 0.2}})->param("alpha_coef"), 0.2);
  // A reversed quality range is the range between its two values.
  const auto compression =
      create_transform("ImageCompression", {{"quality_range", Json::array({50, 20})}});
  // Unlike rotate_limit, a reversed quality range is accepted and read back exactly as given.
  EXPECT_EQ(compression->param("quality_range"), Json({50, 20}));
  // The text lists every parameter in declaration order, in a Python-style form with True and 0.0,
  // and ends with the default p=0.5.
  EXPECT_EQ(create_transform("GaussNoise", Json::object())->repr(),
            "GaussNoise(std_range=[0.2, 0.44], mean_range=[0.0, 0.0], per_channel=True, "
            "noise_scale_factor=1, p=0.5)");
}

TEST(TransformRegistry, TakesTheOlderKeywordsOfFogSnowAndShadowButNotBesideTheNewerOnes) {
  struct Case {
    const char* name;
    Json keywords;
    const char* held;
    Json expected;
  };
  // Each older keyword is folded into its newer range or name. A lone fog_coef_upper of 0.5 keeps
  // the default lower end, giving [0.3, 0.5].
  const Case cases[] = {
      {"RandomFog", {{"fog_coef_lower", 0.3}, {"fog_coef_upper", 1}}, "fog_coef_range", {0.3, 1}},
      {"RandomFog", {{"fog_coef_upper", 0.5}}, "fog_coef_range", {0.3, 0.5}},
      {"RandomSnow",
       {{"snow_point_lower", 0.1}, {"snow_point_upper", 0.3}},
       "snow_point_range",
       {0.1, 0.3}},
      {"RandomSnow", {{"brightness_coef", 1.5}}, "brightness_coeff", 1.5},
      {"RandomShadow",
       {{"num_shadows_lower", 1}, {"num_shadows_upper", 3}},
       "num_shadows_limit",
       {1, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(create_transform(c.name, c.keywords)->param(c.held), c.expected)
        << c.name << " " << c.keywords.dump();
  }
  const std::pair<const char*, Json> both_forms[] = {
      {"RandomFog", {{"fog_coef_lower", 0.3}, {"fog_coef_range", {0.1, 0.5}}}},
      {"RandomSnow", {{"snow_point_upper", 0.3}, {"snow_point_range", {0.1, 0.5}}}},
      {"RandomSnow", {{"brightness_coef", 2.0}, {"brightness_coeff", 2.5}}},
      {"RandomShadow", {{"num_shadows_lower", 1}, {"num_shadows_limit", {1, 2}}}},
  };
  // Giving an older keyword together with its newer replacement is a ValueError, even when only
  // one end of the pair is given.
  for (const auto& [name, keywords] : both_forms) {
    EXPECT_THROW(create_transform(name, keywords), odp::ValueError) << name << keywords.dump();
  }
  // The merged ends are checked like the list itself.
  EXPECT_THROW(create_transform("RandomFog", {{"fog_coef_lower", 0.8}, {"fog_coef_upper", 0.2}}),
               odp::ValueError);
  // A fractional shadow count is a type error rather than a value error.
  EXPECT_THROW(create_transform("RandomShadow", {{"num_shadows_lower", 1.5}}), odp::TypeError);
}

TEST(Transforms, PosterizeKeepsTheTopBits) {
  const cv::Mat values = odp::augment_testing::row_of_values({0, 15, 16, 100, 255});
  // Four bits keeps v & 0xF0: 15 becomes 0, 16 stays 16, 100 (0b01100100) becomes 96 and 255
  // becomes 240. Zero bits gives black, and eight bits leaves the image unchanged.
  EXPECT_EQ(odp::augment_testing::first_channel(run("Posterize", {{"num_bits", 4}}, values)),
            std::vector<int>({0, 0, 16, 96, 240}));
  EXPECT_EQ(odp::augment_testing::first_channel(run("Posterize", {{"num_bits", 0}}, values)),
            std::vector<int>({0, 0, 0, 0, 0}));
  EXPECT_TRUE(same_pixels(run("Posterize", {{"num_bits", 8}}, values), values));
}

TEST(Transforms, SaltAndPepperSetsTheDrawnShareOfPixelsToExtremes) {
  // The grey image holds 10000 pixels. An amount of 0.2 draws 2000 of them, and salt_vs_pepper [1,
  // 1] makes every drawn pixel salt.
  const cv::Mat grey(100, 100, CV_8UC3, cv::Scalar::all(128));
  const cv::Mat out =
      run("SaltAndPepper",
          {{"amount", Json::array({0.2, 0.2})}, {"salt_vs_pepper", Json::array({1.0, 1.0})}}, grey);
  int white = 0, untouched = 0;
  for (int r = 0; r < out.rows; ++r) {
    for (int c = 0; c < out.cols; ++c) {
      const auto px = out.at<cv::Vec3b>(r, c);
      white += px == cv::Vec3b::all(255);
      untouched += px == cv::Vec3b::all(128);
    }
  }
  // Every pixel is either fully white or untouched, so all three channels are set together and
  // nothing turns to pepper.
  EXPECT_EQ(white + untouched, 10000);
  // Draws can repeat, so fewer than 2000 pixels may change, but no more than 2000.
  EXPECT_GT(white, 1600);  // 2000 picks, a few land twice
  EXPECT_LE(white, 2000);
}

TEST(Transforms, NoiseRepeatsUnderTheSameSeedAndDiffersOtherwise) {
  const cv::Mat image = pattern_image();
  for (const char* name :
       {"GaussNoise", "SensorNoise", "SaltAndPepper", "RandomRain", "RandomFog"}) {
    // Each run sits in its own block, so one seed guard ends before the next run starts.
    cv::Mat first, second, third;
    {
      odp::ScopedRandomSeed seed(7);
      first = run(name, Json::object(), image);
    }
    {
      odp::ScopedRandomSeed seed(7);
      second = run(name, Json::object(), image);
    }
    {
      odp::ScopedRandomSeed seed(8);
      third = run(name, Json::object(), image);
    }
    EXPECT_TRUE(same_pixels(first, second)) << name;
    EXPECT_FALSE(same_pixels(first, third)) << name;
  }
}

TEST(Transforms, GaussNoiseWithoutSpreadShiftsByTheMean) {
  const cv::Mat grey(8, 8, CV_8UC3, cv::Scalar::all(100));
  // With zero spread only the mean acts, and the mean is a fraction of 255: 100 + 0.2 * 255 = 151.
  const cv::Mat out =
      run("GaussNoise",
          {{"std_range", Json::array({0, 0})}, {"mean_range", Json::array({0.2, 0.2})}}, grey);
  EXPECT_TRUE(same_pixels(out, cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(151))));
}

TEST(Transforms, SnowBleachesTheLightnessBelowTheSnowLevelOnly) {
  // 50 rows: several bands of rows and a short last one.
  const cv::Mat image = pattern_image(50, 64);
  cv::Mat hls;
  cv::cvtColor(image, hls, cv::COLOR_RGB2HLS);
  // With the snow point at 0.2, the cut-off is 0.2 * 255 / 2 + 255 / 3 = 25.5 + 85 = 110.5 on the
  // 8-bit lightness scale. Lightness below it is multiplied by 2.5 and capped at 255.
  const double threshold = 0.2 * 255 / 2 + 255.0 / 3;
  for (auto it = hls.begin<cv::Vec3b>(); it != hls.end<cv::Vec3b>(); ++it) {
    const uchar l = (*it)[1];
    if (l < threshold) (*it)[1] = cv::saturate_cast<uchar>(std::min(255.0, l * 2.5));
  }
  cv::Mat expected;
  cv::cvtColor(hls, expected, cv::COLOR_HLS2RGB);
  const cv::Mat snowed =
      run("RandomSnow", {{"snow_point_range", Json::array({0.2, 0.2})}, {"brightness_coeff", 2.5}},
          image);
  // The whole image, in every row, must match the expected result built by hand in HLS.
  EXPECT_TRUE(same_pixels(snowed, expected));
  EXPECT_FALSE(same_pixels(snowed, image));
}

TEST(Transforms, DownscaleByNearestNeighbourMatchesShrinkingAndEnlargingBack) {
  // A one-row 7 x 1 image checks that degenerate sizes still work.
  for (const cv::Size size : {cv::Size(640, 480), cv::Size(53, 37), cv::Size(7, 1)}) {
    cv::Mat colour = pattern_image(size.height, size.width);
    cv::Mat gray;
    cv::cvtColor(colour, gray, cv::COLOR_RGB2GRAY);
    // A view in the bottom-right corner of a larger image: its last pixel
    // ends the buffer, so a read past it shows under the address sanitizer.
    const cv::Mat parent = pattern_image(size.height + 3, size.width + 5);
    const cv::Mat corner_view = parent(cv::Rect(5, 3, size.width, size.height));
    // The colour image, a single-channel grey image and a non-contiguous view must all match.
    for (const cv::Mat& image : {colour, gray, corner_view}) {
      for (double scale : {0.25, 0.3, 0.5, 0.77, 0.999, 0.01}) {
        // The size is rounded, then clamped to at least 1. For example, 640 * 0.01 gives 6, while
        // 37 * 0.01 = 0.37 rounds to 0 and is raised to 1. At 0.999, 7 rounds back to 7.
        const cv::Size small(std::max(1, static_cast<int>(std::lround(image.cols * scale))),
                             std::max(1, static_cast<int>(std::lround(image.rows * scale))));
        cv::Mat shrunk, expected;
        cv::resize(image, shrunk, small, 0, 0, cv::INTER_NEAREST);
        cv::resize(shrunk, expected, image.size(), 0, 0, cv::INTER_NEAREST);
        const cv::Mat degraded =
            run("Downscale", {{"scale_range", Json::array({scale, scale})}}, image);
        EXPECT_TRUE(same_pixels(degraded, expected))
            << size << " channels " << image.channels() << " scale " << scale;
      }
    }
  }
}
