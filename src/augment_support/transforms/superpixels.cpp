/*
 * Fills a random share of SLIC superpixels with their mean colour. The constructor checks
 * p_replace, n_segments, max_size and interpolation. Each apply call draws a replacement chance
 * and a segment count, then segments a copy that may be shrunk, and flips a coin for each
 * superpixel. Every full-size pixel is then mapped by nearest lookup to a label, so averaging and
 * painting happen at full resolution.
 */
#include "augment_support/transforms/superpixels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/slic.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

constexpr double kCompactness = 10;
// The upper limit on n_segments, enforced in the constructor.
constexpr long long kMostSegments = 100000;

}  // namespace

const Declaration& Superpixels::declaration() {
  static const Declaration declaration{
      "Superpixels",
      {{"p_replace", ParamKind::Any, 0.1,
        "chance of each superpixel to be filled with its mean colour, or a range of it"},
       {"n_segments", ParamKind::Any, 100,
        "about how many superpixels, or a range [low, high] of it"},
       {"max_size", ParamKind::Any, 128,
        "longest side at which the superpixels are found (the image is shrunk for that only); "
        "null for the full size"},
       {"interpolation", ParamKind::Integer, 1,
        "OpenCV interpolation for that shrinking: 0 nearest, 1 linear, 2 cubic, 3 area, 4 "
        "Lanczos"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Fills a random share of the image's SLIC superpixels with their mean colour; the rest "
      "stays as it is."};
  return declaration;
}

Superpixels::Superpixels(const Json& keywords) : Transform(declaration(), keywords) {
  replace_ = read_ordered_range("p_replace");
  require_within(replace_, 0, 1, "p_replace");
  const Json& segments = param("n_segments");
  // n_segments is either a single integer, which sets low equal to high, or a list of exactly two
  // integers.
  if (segments.is_array()) {
    if (segments.size() != 2) {
      throw ValueError("n_segments must be an integer or [low, high], got " + to_text(segments));
    }
    segments_low_ = read_int(segments[0], "n_segments");
    segments_high_ = read_int(segments[1], "n_segments");
  } else {
    segments_low_ = segments_high_ = read_int(segments, "n_segments");
  }
  if (segments_low_ < 1 || segments_low_ > segments_high_ || segments_high_ > kMostSegments) {
    throw ValueError("n_segments must lie between 1 and " + std::to_string(kMostSegments) +
                     " with low <= high, got " + to_text(segments));
  }
  const Json& max_size = param("max_size");
  if (!max_size.is_null()) {
    const long long size = read_int(max_size, "max_size");
    if (size < 1) throw ValueError("max_size must be at least 1 or null");
    // Sizes above 2^30 are clamped so the value fits in an int; null is stored as 0 and means no
    // shrinking.
    max_size_ = static_cast<int>(std::min<long long>(size, 1 << 30));
  } else {
    max_size_ = 0;
  }
  const long long interpolation = param("interpolation").get<long long>();
  if (interpolation < 0 || interpolation > 4) {
    throw ValueError("interpolation must be an OpenCV interpolation from 0 to 4");
  }
  interpolation_ = static_cast<int>(interpolation);
}

cv::Mat Superpixels::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const double replace = draw_uniform(replace_);
  const int wanted = static_cast<int>(draw_int(segments_low_, segments_high_));
  cv::Mat out = image.clone();
  // A zero chance returns the copy before any segmentation cost.
  if (replace <= 0) return out;

  // Superpixels are found on a small copy: their outlines need no detail.
  cv::Mat small = image;
  const int longest = std::max(image.cols, image.rows);
  // For example, a 1024x768 image with max_size 128 gets scale 0.125 and is segmented at 128x96.
  // Images whose longest side is already within max_size, or max_size 0, are segmented at full
  // size.
  if (max_size_ > 0 && longest > max_size_) {
    const double scale = static_cast<double>(max_size_) / longest;
    const cv::Size size(std::max(1, static_cast<int>(std::lround(image.cols * scale))),
                        std::max(1, static_cast<int>(std::lround(image.rows * scale))));
    cv::resize(image, small, size, 0, 0, interpolation_);
  }
  int count = 0;
  // count receives the number of labels. chosen, sums and means are all sized by it, so every
  // label must lie in 0..count-1.
  const cv::Mat labels = slic_segments(small, wanted, kCompactness, count);

  cv::RNG rng = bulk_generator();
  std::vector<char> chosen(static_cast<std::size_t>(count));
  bool any = false;
  // Each superpixel is chosen with probability replace. If none is chosen, the copy is returned
  // unchanged.
  for (char& c : chosen) any |= (c = rng.uniform(0.0, 1.0) < replace) != 0;
  if (!any) return out;

  // Each full-size pixel reads the label of the small-copy pixel it falls in.
  const auto nearest = [](int full, int small_size) {
    std::vector<int> index(static_cast<std::size_t>(full));
    for (int i = 0; i < full; ++i) {
      index[static_cast<std::size_t>(i)] =
          std::min(small_size - 1, static_cast<int>((i + 0.5) * small_size / full));
    }
    return index;
  };
  const std::vector<int> column = nearest(image.cols, labels.cols);
  const std::vector<int> row_of = nearest(image.rows, labels.rows);

  // The mean colour of every chosen superpixel at full size.
  std::vector<std::array<long long, 4>> sums(static_cast<std::size_t>(count));
  for (int y = 0; y < image.rows; ++y) {
    const uchar* px = image.ptr<uchar>(y);
    const int* label = labels.ptr<int>(row_of[static_cast<std::size_t>(y)]);
    for (int x = 0; x < image.cols; ++x) {
      const auto k = static_cast<std::size_t>(label[column[static_cast<std::size_t>(x)]]);
      if (!chosen[k]) continue;
      auto& sum = sums[k];
      // The first three entries sum the channels in long long, and the fourth counts the pixels.
      sum[0] += px[3 * x], sum[1] += px[3 * x + 1], sum[2] += px[3 * x + 2], ++sum[3];
    }
  }
  std::vector<cv::Vec3b> means(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < sums.size(); ++k) {
    // n is at least 1 so labels with no counted pixels do not divide by zero. Adding n/2 rounds to
    // the nearest value: a sum of 7 over 2 pixels gives (7 + 1) / 2 = 4.
    const long long n = std::max(1LL, sums[k][3]);
    for (int c = 0; c < 3; ++c) {
      means[k][c] = static_cast<uchar>((sums[k][c] + n / 2) / n);
    }
  }
  for (int y = 0; y < image.rows; ++y) {
    auto* px = out.ptr<cv::Vec3b>(y);
    const int* label = labels.ptr<int>(row_of[static_cast<std::size_t>(y)]);
    for (int x = 0; x < image.cols; ++x) {
      const auto k = static_cast<std::size_t>(label[column[static_cast<std::size_t>(x)]]);
      // Only pixels of chosen superpixels are overwritten; the rest keep the cloned values.
      if (chosen[k]) px[x] = means[k];
    }
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
