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
        "'fast' or 'exact'; both swap pixels one after another, which is fast here"},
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
  read_choice(param("mode"), "mode", {"fast", "exact"});
}

cv::Mat GlassBlur::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  cv::Mat out;
  if (sigma_ > 0) {
    cv::GaussianBlur(image, out, cv::Size(0, 0), sigma_);
  } else {
    out = image.clone();
  }
  // Pixels from the bottom right up, each swapped with one at an offset of
  // [-max_delta, max_delta) in both directions; the ring of max_delta
  // pixels along the top and left edges only receives swaps, so every
  // partner lies inside the image.
  const int delta = max_delta_;
  const int rows = image.rows - 2 * delta, cols = image.cols - 2 * delta;
  if (rows > 0 && cols > 0) {
    cv::RNG rng = bulk_generator();
    thread_local cv::Mat offsets;  // per-thread working copy
    offsets.create(rows, cols * 2, CV_8U);
    for (int round = 0; round < iterations_; ++round) {
      rng.fill(offsets, cv::RNG::UNIFORM, 0, 2 * delta);
      for (int r = rows - 1; r >= 0; --r) {
        const int y = r + delta + 1;
        const uchar* offset = offsets.ptr<uchar>(r);
        uchar* row = out.ptr<uchar>(y);
        for (int c = cols - 1; c >= 0; --c) {
          const int x = c + delta + 1;
          const int dx = offset[2 * c] - delta, dy = offset[2 * c + 1] - delta;
          uchar* pixel = row + 3 * x;
          uchar* partner = out.ptr<uchar>(y + dy) + 3 * (x + dx);
          uchar kept[3];
          std::memcpy(kept, pixel, 3);
          std::memcpy(pixel, partner, 3);
          std::memcpy(partner, kept, 3);
        }
      }
    }
  }
  if (sigma_ > 0) cv::GaussianBlur(out, out, cv::Size(0, 0), sigma_);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
