#include "augment_support/transforms/blur.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/box_blur.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& Blur::declaration() {
  static const Declaration declaration{
      "Blur",
      {{"blur_limit", ParamKind::Any, 7,
        "largest kernel size, or a range [low, high] of kernel sizes"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Box blur with an odd kernel size drawn from [3, blur_limit]."};
  return declaration;
}

Blur::Blur(const Json& keywords) : Transform(declaration(), keywords) {
  const Json& limit = param("blur_limit");
  if (limit.is_array()) {
    if (limit.size() != 2)
      throw ValueError("blur_limit must be an integer or [low, high], got " + to_text(limit));
    low_ = read_int(limit[0], "blur_limit");
    high_ = read_int(limit[1], "blur_limit");
  } else {
    low_ = 3;
    high_ = read_int(limit, "blur_limit");
    hold("blur_limit", Json::array({3, high_}));
  }
  if (low_ < 3 || low_ > high_) {
    throw ValueError("blur_limit must give kernel sizes of at least 3 with low <= high, got " +
                     to_text(limit));
  }
}

cv::Mat Blur::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  // Odd sizes only, so the kernel has a centre pixel.
  const long long first = low_ % 2 == 1 ? low_ : low_ + 1;
  const long long last = high_ % 2 == 1 ? high_ : high_ - 1;
  const long long size = first > last ? low_ : first + 2 * draw_int(0, (last - first) / 2);
  return box_blur(image, static_cast<int>(size), static_cast<int>(size));
}

}  // namespace orvane_data_processing::augment_transforms
