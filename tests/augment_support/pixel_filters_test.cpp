// The blurs and noises among the pixel-level transforms: the fast 7x7 median
// and disc mean against OpenCV's own filters pixel for pixel, flat images
// kept flat by every blur, and the spread of every noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "augment_support/test_images.hpp"
#include "augment_support/transforms/disc_blur.hpp"
#include "augment_support/transforms/median_filter.hpp"
#include "augment_support/transforms/registry.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_transforms;
using odp::augment_testing::pattern_image;
using odp::augment_testing::same_pixels;

namespace {

cv::Mat random_image(cv::Size size, int channels, std::uint64_t seed) {
  cv::Mat image(size, CV_8UC(channels));
  cv::RNG rng(seed);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  return image;
}

cv::Mat run(const std::string& name, Json keywords, const cv::Mat& image) {
  keywords["p"] = 1.0;
  std::vector<Box> boxes;
  return create_transform(name, keywords)->apply(image, boxes);
}

// Mean and standard deviation of out - image over all values.
cv::Scalar change_spread(const cv::Mat& out, const cv::Mat& image) {
  cv::Mat change;
  cv::subtract(out, image, change, cv::noArray(), CV_32F);
  cv::Scalar mean, spread;
  cv::meanStdDev(change.reshape(1), mean, spread);
  return {mean[0], spread[0]};
}

}  // namespace

TEST(MedianFilter, MatchesCvMedianBlurPixelForPixel) {
  // Sizes narrower and shorter than the window, widths around the 32-value
  // blocks, and a view inside a larger image (whose outside pixels the
  // filter must not read as border).
  const std::vector<cv::Size> sizes = {{1, 1},   {7, 3},  {3, 9},    {10, 11},
                                       {33, 17}, {64, 5}, {101, 40}, {640, 480}};
  std::uint64_t seed = 1;
  for (int channels : {1, 3, 4}) {
    for (const cv::Size size : sizes) {
      for (int window : {3, 5, 7}) {
        const cv::Mat image = random_image(size, channels, seed++);
        cv::Mat expected;
        cv::medianBlur(image, expected, window);
        EXPECT_TRUE(same_pixels(median_filter(image, window), expected))
            << size << " channels " << channels << " window " << window;
      }
    }
  }
  const cv::Mat parent = random_image({90, 70}, 3, 99);
  const cv::Mat view = parent(cv::Rect(11, 7, 50, 40));
  cv::Mat expected;
  cv::medianBlur(view.clone(), expected, 7);
  EXPECT_TRUE(same_pixels(median_filter(view, 7), expected));
}

TEST(MedianFilter, TakesEveryValueOfAnAllValuesWindow) {
  // A 7x7 window holding 0..48 has median 24; one holding 255 49 times stays.
  cv::Mat ramp(7, 7, CV_8UC1);
  for (int i = 0; i < 49; ++i) ramp.at<uchar>(i / 7, i % 7) = static_cast<uchar>(i * 5);
  EXPECT_EQ(median_filter(ramp, 7).at<uchar>(3, 3), 120);
  const cv::Mat white(9, 9, CV_8UC3, cv::Scalar::all(255));
  EXPECT_TRUE(same_pixels(median_filter(white, 7), white));
}

TEST(DiscBlur, MatchesFilter2DWithTheDiscKernel) {
  std::uint64_t seed = 1;
  for (int radius : {0, 1, 2, 3, 7, 10, 20}) {
    cv::Mat kernel = cv::Mat::zeros(2 * radius + 1, 2 * radius + 1, CV_32F);
    for (int y = -radius; y <= radius; ++y) {
      for (int x = -radius; x <= radius; ++x) {
        if (x * x + y * y <= radius * radius) kernel.at<float>(y + radius, x + radius) = 1;
      }
    }
    kernel /= cv::sum(kernel)[0];
    for (int channels : {1, 3}) {
      for (const cv::Size size : {cv::Size(45, 31), cv::Size(640, 480), cv::Size(6, 4)}) {
        if (radius >= std::min(size.width, size.height)) continue;  // filter2D's reflection ends
        const cv::Mat image = random_image(size, channels, seed++);
        cv::Mat expected;
        cv::filter2D(image, expected, -1, kernel);
        // The sums are exact here; filter2D adds weights in floats.
        EXPECT_LE(cv::norm(disc_blur(image, radius), expected, cv::NORM_INF), 1)
            << "radius " << radius << " " << size << " channels " << channels;
      }
    }
  }
}

TEST(PixelFilters, BlursKeepAFlatImageFlat) {
  // Every weight set sums to one: a normalising fault shows as a shift.
  const cv::Mat flat(37, 53, CV_8UC3, cv::Scalar(90, 140, 200));
  const std::pair<const char*, Json> blurs[] = {
      {"GaussianBlur", {}},
      {"GaussianBlur", {{"blur_limit", Json::array({0, 0})}, {"sigma_limit", 2}}},
      {"MedianBlur", {{"blur_limit", Json::array({7, 7})}}},
      {"MotionBlur", {{"blur_limit", Json::array({9, 9})}}},
      {"Defocus", {}},
      {"GlassBlur", {}},
      {"ZoomBlur", {}},
      {"AdvancedBlur", {}},
      {"RingingOvershoot", {}},
      {"Emboss", {}},
      {"UnsharpMask", {}},
      {"Sharpen", {{"lightness", 1}}},
      {"Sharpen", {{"method", "gaussian"}}},
      {"Morphological", {}},
  };
  for (const auto& [name, keywords] : blurs) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      odp::ScopedRandomSeed scoped(seed);
      EXPECT_LE(cv::norm(run(name, keywords, flat), flat, cv::NORM_INF), 1)
          << name << " " << keywords.dump();
    }
  }
}

TEST(PixelFilters, SizedBlursMatchTheirOpenCvFilter) {
  const cv::Mat image = pattern_image(30, 40);
  cv::Mat expected;
  cv::GaussianBlur(image, expected, cv::Size(5, 5), 1.5);
  EXPECT_TRUE(same_pixels(
      run("GaussianBlur",
          {{"blur_limit", Json::array({5, 5})}, {"sigma_limit", Json::array({1.5, 1.5})}}, image),
      expected));
  // A motion blur along a row, not shifted: the mean of 5 neighbours in it.
  cv::blur(image, expected, cv::Size(5, 1), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  EXPECT_LE(cv::norm(run("MotionBlur",
                         {{"blur_limit", Json::array({5, 5})},
                          {"angle_range", Json::array({0, 0})},
                          {"direction_range", Json::array({0, 0})},
                          {"allow_shifted", false}},
                         image),
                     expected, cv::NORM_INF),
            1);
  cv::Mat disc = disc_blur(image, 4);
  EXPECT_TRUE(same_pixels(
      run("Defocus", {{"radius", Json::array({4, 4})}, {"alias_blur", 0}}, image), disc));
}

TEST(PixelNoise, SpreadsAsDrawn) {
  const cv::Mat grey(200, 200, CV_8UC3, cv::Scalar::all(128));
  odp::ScopedRandomSeed scoped(3);
  // Gaussian with a standard deviation of 0.1 * 255.
  cv::Scalar spread = change_spread(
      run("AdditiveNoise",
          {{"noise_type", "gaussian"},
           {"spatial_mode", "per_pixel"},
           {"noise_params",
            {{"mean_range", Json::array({0, 0})}, {"std_range", Json::array({0.1, 0.1})}}}},
          grey),
      grey);
  EXPECT_NEAR(spread[0], 0, 0.5);
  EXPECT_NEAR(spread[1], 25.5, 1.5);
  // Uniform on [0.1, 0.3] * 255: mean 51, deviation 51 / sqrt(12).
  spread =
      change_spread(run("AdditiveNoise",
                        {{"spatial_mode", "shared"},
                         {"noise_params", {{"ranges", Json::array({Json::array({0.1, 0.3})})}}}},
                        grey),
                    grey);
  EXPECT_NEAR(spread[0], 51, 1);
  EXPECT_NEAR(spread[1], 51 / std::sqrt(12.0), 1);
  // One value per channel: every pixel moves alike.
  const cv::Mat constant =
      run("AdditiveNoise", {{"noise_params", {{"ranges", Json::array({Json::array({0.2, 0.2})})}}}},
          grey);
  EXPECT_TRUE(same_pixels(constant, cv::Mat(grey.size(), CV_8UC3, cv::Scalar::all(179))));
  // Laplace with a scale of 0.1 * 255: deviation sqrt(2) times that.
  spread = change_spread(
      run("AdditiveNoise",
          {{"noise_type", "laplace"},
           {"spatial_mode", "per_pixel"},
           {"noise_params",
            {{"mean_range", Json::array({0, 0})}, {"scale_range", Json::array({0.1, 0.1})}}}},
          grey),
      grey);
  EXPECT_NEAR(spread[0], 0, 0.5);
  EXPECT_NEAR(spread[1], 25.5 * std::sqrt(2.0), 2);
  // Beta(2, 2) on [-0.2, 0.2] * 255: symmetric, deviation 51 / sqrt(5).
  spread = change_spread(run("AdditiveNoise",
                             {{"noise_type", "beta"},
                              {"spatial_mode", "per_pixel"},
                              {"noise_params",
                               {{"alpha_range", Json::array({2, 2})},
                                {"beta_range", Json::array({2, 2})},
                                {"scale_range", Json::array({0.2, 0.2})}}}},
                             grey),
                         grey);
  EXPECT_NEAR(spread[0], 0, 0.5);
  EXPECT_NEAR(spread[1], 51 / std::sqrt(5.0), 1);
  // Shot noise grows with the value: none on black, poisson * sqrt(v / 255) on grey.
  const cv::Mat black(200, 200, CV_8UC3, cv::Scalar::all(0));
  EXPECT_TRUE(same_pixels(run("ShotNoise", {{"gauss", 0}, {"poisson", 20}}, black), black));
  spread = change_spread(run("ShotNoise", {{"gauss", 0}, {"poisson", 20}}, grey), grey);
  EXPECT_NEAR(spread[1], 20 * std::sqrt(128 / 255.0), 1);
  spread = change_spread(run("ShotNoise", {{"gauss", 8}, {"poisson", 0}}, black), black);
  EXPECT_GT(spread[1], 3);  // read noise shows even on black (half of it clipped)
  // Factors per pixel stay within their range.
  const cv::Mat scaled =
      run("MultiplicativeNoise",
          {{"multiplier", Json::array({0.5, 1.5})}, {"elementwise", true}, {"per_channel", true}},
          grey);
  double low = 0, high = 0;
  cv::minMaxLoc(scaled.reshape(1), &low, &high);
  EXPECT_GE(low, 64);
  EXPECT_LE(high, 192);
  EXPECT_GT(high - low, 100);
}

TEST(PixelFilters, GlassSwapsMovePixelsByAtMostTheDeltaAtOnceOrOneAfterAnother) {
  // Each pixel carries its own position (red x, green y), and no blur.
  cv::Mat positions(40, 50, CV_8UC3);
  for (int y = 0; y < positions.rows; ++y) {
    for (int x = 0; x < positions.cols; ++x) {
      positions.at<cv::Vec3b>(y, x) = {static_cast<uchar>(x), static_cast<uchar>(y), 0};
    }
  }
  const Json common = {{"sigma", 0}, {"max_delta", 2}, {"iterations", 1}};
  Json fast = common;
  fast["mode"] = "fast";
  const cv::Mat at_once = run("GlassBlur", fast, positions);
  int farthest = 0;
  for (int y = 0; y < positions.rows; ++y) {
    for (int x = 0; x < positions.cols; ++x) {
      const auto source = at_once.at<cv::Vec3b>(y, x);
      farthest = std::max({farthest, std::abs(source[0] - x), std::abs(source[1] - y)});
    }
  }
  EXPECT_EQ(farthest, 2);
  // One swap after the other keeps every pixel exactly once.
  Json exact = common;
  exact["mode"] = "exact";
  const cv::Mat swapped = run("GlassBlur", exact, positions);
  std::vector<int> before, after;
  for (int y = 0; y < positions.rows; ++y) {
    for (int x = 0; x < positions.cols; ++x) {
      const auto p = positions.at<cv::Vec3b>(y, x), q = swapped.at<cv::Vec3b>(y, x);
      before.push_back(p[1] * 256 + p[0]);
      after.push_back(q[1] * 256 + q[0]);
    }
  }
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
  EXPECT_FALSE(same_pixels(swapped, positions));
}
