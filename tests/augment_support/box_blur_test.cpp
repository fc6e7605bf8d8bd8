// The fast box blur against cv::blur, pixel for pixel: random images over
// channel counts, kernel shapes and image sizes (tiny ones where the
// reflected border wraps more than once), every window sum of every
// kernel area the fast path takes, and the inputs it hands to cv::blur;
// each with the kernels of every instruction set this build and CPU have.

#include "augment_support/transforms/box_blur.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;
using odp::augment_transforms::box_blur;
using odp::core::InstructionSet;

namespace {

cv::Mat random_image(int rows, int cols, int type, std::uint64_t seed) {
  cv::Mat image(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  return image;
}

int differing_values(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat differs;
  cv::compare(a.reshape(1), b.reshape(1), differs, cv::CMP_NE);
  return cv::countNonZero(differs);
}

std::string name_of(InstructionSet set) {
  return set == InstructionSet::avx2 ? "avx2" : "baseline";
}

// Counts differing values, so a failure says how much is off. The kernels
// picked for this CPU, then those of every set it runs.
void expect_same_as_cv_blur(const cv::Mat& image, cv::Size kernel, const std::string& what) {
  cv::Mat expected;
  cv::blur(image, expected, kernel);
  const cv::Mat picked = box_blur(image, kernel.width, kernel.height);
  ASSERT_EQ(picked.size(), expected.size()) << what;
  ASSERT_EQ(picked.type(), expected.type()) << what;
  EXPECT_EQ(differing_values(picked, expected), 0) << what;
  for (const InstructionSet set : odp::core::usable_instruction_sets()) {
    cv::Mat actual;
    box_blur(image, actual, kernel.width, kernel.height, set);
    EXPECT_EQ(differing_values(actual, expected), 0) << what << " with " << name_of(set);
  }
}

std::string describe(const cv::Mat& image, cv::Size kernel) {
  return std::to_string(image.rows) + "x" + std::to_string(image.cols) + "x" +
         std::to_string(image.channels()) + " kernel " + std::to_string(kernel.width) + "x" +
         std::to_string(kernel.height);
}

TEST(BoxBlur, MatchesCvBlurOverChannelsKernelsAndSizes) {
  const std::vector<cv::Size> kernels = {{3, 3}, {5, 5}, {7, 7}, {15, 15}, {4, 6},
                                         {1, 9}, {2, 3}, {1, 1}, {17, 17}};
  std::uint64_t seed = 1;
  for (int channels : {1, 3, 4}) {
    for (const cv::Size kernel : kernels) {
      const std::vector<cv::Size> sizes = {{1, 1}, {5, 2}, kernel, {37, 23}, {640, 480}};
      for (const cv::Size size : sizes) {
        const cv::Mat image = random_image(size.height, size.width, CV_8UC(channels), seed++);
        expect_same_as_cv_blur(image, kernel, describe(image, kernel));
      }
    }
  }
}

// One row whose windows of width `area` sum to every value from 0 to
// `top` * area in turn: each step swaps a value for one 1 higher.
cv::Mat ramp_row(int area, int top) {
  cv::Mat ramp(1, (top + 1) * area + area, CV_8UC1);
  for (int j = 0; j < ramp.cols; ++j)
    ramp.at<uchar>(0, j) = static_cast<uchar>(std::min(top, j / area));
  return ramp;
}

TEST(BoxBlur, RoundsEveryWindowSumLikeCvBlur) {
  for (int area = 2; area <= 256; ++area) {
    // Two white values: see the next test.
    const int top = area == 2 ? 254 : 255;
    expect_same_as_cv_blur(ramp_row(area, top), {area, 1}, "window area " + std::to_string(area));
  }
}

// cv::blur's scalar code wraps the mean of two white values, 256, to 0 in
// a 2x1 or 1x2 window (its vector code gives 255); ours stays white.
TEST(BoxBlur, TwoWhiteValuesStayWhite) {
  const cv::Mat white(9, 37, CV_8UC3, cv::Scalar::all(255));
  for (const cv::Size kernel : {cv::Size(2, 1), cv::Size(1, 2)}) {
    const cv::Mat out = box_blur(white, kernel.width, kernel.height);
    EXPECT_EQ(cv::countNonZero(out.reshape(1) != 255), 0) << describe(white, kernel);
  }
}

// cv::blur reads a cut-out's neighbours in the larger image as its border.
TEST(BoxBlur, CutOutsOfALargerImageKeepTheirNeighbours) {
  const cv::Mat whole = random_image(60, 80, CV_8UC3, 99);
  const cv::Mat middle = whole(cv::Rect(10, 7, 41, 30));
  ASSERT_FALSE(middle.isContinuous());
  expect_same_as_cv_blur(middle, {5, 5}, "non-contiguous cut-out");
  const cv::Mat band = whole.rowRange(20, 40);
  ASSERT_TRUE(band.isContinuous());
  expect_same_as_cv_blur(band, {7, 7}, "band of whole rows");
}

TEST(BoxBlur, WritesIntoAGivenBufferOrOverItsInput) {
  const cv::Mat image = random_image(23, 37, CV_8UC3, 7);
  cv::Mat expected;
  cv::blur(image, expected, {5, 5});

  cv::Mat reused(image.size(), image.type(), cv::Scalar::all(9));
  const uchar* buffer = reused.data;
  box_blur(image, reused, 5, 5);
  EXPECT_EQ(reused.data, buffer);
  EXPECT_EQ(differing_values(reused, expected), 0);

  cv::Mat in_place = image.clone();
  box_blur(in_place, in_place, 5, 5);
  EXPECT_EQ(differing_values(in_place, expected), 0);

  cv::Mat input = image.clone();
  cv::Mat same_pixels = input;
  box_blur(input, same_pixels, 5, 5);
  EXPECT_EQ(differing_values(same_pixels, expected), 0);
}

TEST(BoxBlur, RefusesTheKernelsOfAnInstructionSetItCannotRun) {
  const std::vector<InstructionSet> usable = odp::core::usable_instruction_sets();
  ASSERT_EQ(usable.front(), InstructionSet::baseline);
  if (std::find(usable.begin(), usable.end(), InstructionSet::avx2) != usable.end()) {
    GTEST_SKIP() << "this build and CPU run every instruction set";
  }
  const cv::Mat image = random_image(8, 8, CV_8UC1, 3);
  cv::Mat out;
  EXPECT_THROW(box_blur(image, out, 3, 3, InstructionSet::avx2), odp::ValueError);
}

TEST(BoxBlur, OtherDepthsGiveCvBlursResult) {
  for (const int type : {CV_16UC3, CV_32FC1}) {
    cv::Mat image(31, 45, type);
    cv::randu(image, 0, 1000);
    expect_same_as_cv_blur(image, {5, 3}, "type " + std::to_string(type));
  }
}

}  // namespace
