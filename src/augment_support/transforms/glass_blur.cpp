#include "augment_support/transforms/glass_blur.hpp"

#include <algorithm>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& GlassBlur::declaration() {
  static const Declaration declaration{
      "GlassBlur",
      {{"sigma", ParamKind::Double, 0.7, "standard deviation of the two Gaussian blurs"},
       {"max_delta", ParamKind::Integer, 4, "largest distance of a swap, in pixels"},
       {"iterations", ParamKind::Integer, 2, "rounds of swaps, 1 to 10"},
       {"mode", ParamKind::Text, "fast",
        "'fast' (all swaps of a round at once) or 'exact' (one after the other)"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Frosted glass: a Gaussian blur, rounds of swapping every pixel with a random "
      "neighbour, then another blur."};
  return declaration;
}

GlassBlur::GlassBlur(const Json& keywords) : Transform(declaration(), keywords) {
  sigma_ = param("sigma").get<double>();
  require_within(sigma_, 0, 100, "sigma");
  const long long delta = param("max_delta").get<long long>();
  if (delta < 1 || delta > 100) throw ValueError("max_delta must lie between 1 and 100");
  max_delta_ = static_cast<int>(delta);
  const long long iterations = param("iterations").get<long long>();
  if (iterations < 1 || iterations > 10) throw ValueError("iterations must lie between 1 and 10");
  iterations_ = static_cast<int>(iterations);
  exact_ = read_choice(param("mode"), "mode", {"fast", "exact"}) == 1;
}

cv::Mat GlassBlur::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  // Per-thread working copies: fresh image-sized buffers cost page faults.
  thread_local cv::Mat glass, before, offsets;
  if (sigma_ > 0) {
    cv::GaussianBlur(image, glass, cv::Size(0, 0), sigma_);
  } else {
    image.copyTo(glass);
  }
  // Every pixel of the inner area is swapped with one at an offset of
  // [-max_delta, max_delta) in both directions, from the bottom right up;
  // the ring of max_delta pixels along the top and left edges only receives
  // swaps, so every partner lies inside the image.
  const int delta = max_delta_;
  const int rows = image.rows - 2 * delta, cols = image.cols - 2 * delta;
  if (rows > 0 && cols > 0) {
    cv::RNG rng = bulk_generator();
    offsets.create(rows, cols * 2, CV_8U);
    const auto for_each_pair = [&](auto swap) {
      for (int r = rows - 1; r >= 0; --r) {
        const int y = r + delta + 1;
        const uchar* offset = offsets.ptr<uchar>(r);
        for (int c = cols - 1; c >= 0; --c) {
          const int x = c + delta + 1;
          const int dx = offset[2 * c] - delta, dy = offset[2 * c + 1] - delta;
          swap(y, x, y + dy, x + dx);
        }
      }
    };
    const auto at = [](cv::Mat& m, int y, int x) { return m.ptr<uchar>(y) + 3 * x; };
    for (int round = 0; round < iterations_; ++round) {
      rng.fill(offsets, cv::RNG::UNIFORM, 0, 2 * delta);
      if (exact_) {
        // One swap after the other: a value can travel on with later swaps.
        for_each_pair([&](int y, int x, int py, int px) {
          uchar kept[3];
          std::memcpy(kept, at(glass, y, x), 3);
          std::memcpy(at(glass, y, x), at(glass, py, px), 3);
          std::memcpy(at(glass, py, px), kept, 3);
        });
      } else {
        // All swaps at once from the same snapshot: every pixel takes its
        // partner's value, then every partner the pixel's (the later write
        // wins where partners coincide). Values move max_delta at most.
        glass.copyTo(before);
        for_each_pair([&](int y, int x, int py, int px) {
          std::memcpy(at(glass, y, x), at(before, py, px), 3);
        });
        for_each_pair([&](int y, int x, int py, int px) {
          std::memcpy(at(glass, py, px), at(before, y, x), 3);
        });
      }
    }
  }
  if (sigma_ <= 0) return glass.clone();
  cv::Mat out;
  cv::GaussianBlur(glass, out, cv::Size(0, 0), sigma_);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
