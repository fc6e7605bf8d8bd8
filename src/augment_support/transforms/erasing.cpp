/*
 * Random erasing fills one rectangle of a clone of the image, and the boxes are left as they are.
 * The constructor checks that the scale range lies within 0..1 and that the ratio range is above
 * 0, and it keeps the ratio bounds as logarithms. apply draws an area share and a log aspect
 * ratio, derives the height and width, and redraws up to kAttempts times until the rectangle fits.
 * If no draw fits, the unchanged copy is returned.
 */
#include "augment_support/transforms/erasing.hpp"

#include <cmath>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warp_settings.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// Rectangles that do not fit are drawn again, this many times at most.
constexpr int kAttempts = 10;

}  // namespace

const Declaration& Erasing::declaration() {
  static const Declaration declaration{"Erasing",
                                       {{"scale", ParamKind::Any, Json::array({0.02, 0.33}),
                                         "range of the erased area as a share of the image"},
                                        {"ratio", ParamKind::Any, Json::array({0.3, 3.3}),
                                         "range of the erased rectangle's height over width"},
                                        hole_fill_param(),
                                        hole_fill_mask_param(),
                                        probability_param()},
                                       "Random erasing of one rectangle."};
  return declaration;
}

Erasing::Erasing(const Json& keywords) : Transform(declaration(), keywords) {
  scale_ = read_pair(param("scale"), "scale");
  require_ordered(scale_, "scale");
  require_within(scale_, 0, 1, "scale");
  const Range ratio = read_pair(param("ratio"), "ratio");
  require_ordered(ratio, "ratio");
  // The negated test also rejects NaN; a positive low end is needed for the logarithm below.
  if (!(ratio.low > 0)) throw ValueError("ratio must stay above 0");
  // Drawn evenly on a log scale, so that tall and wide are equally likely.
  log_ratio_ = {std::log(ratio.low), std::log(ratio.high)};
  fill_ = HoleFill::read(param("fill"), "fill");
  check_fill_mask(param("fill_mask"));
}

cv::Mat Erasing::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  cv::Mat out = image.clone();
  // Computed in double so that rows * cols cannot overflow an int.
  const double area = static_cast<double>(image.rows) * image.cols;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const double erased = area * draw_uniform(scale_);
    const double aspect = std::exp(draw_uniform(log_ratio_));
    // height * width equals the erased area and height / width equals the aspect. Example: a
    // 100x100 image with share 0.1 gives 1000; an aspect of 2.5 gives height 50 and width 20.
    const int height = static_cast<int>(std::lround(std::sqrt(erased * aspect)));
    const int width = static_cast<int>(std::lround(std::sqrt(erased / aspect)));
    // Sides must be strictly smaller than the image, so a rectangle spanning a full side is
    // redrawn.
    if (height < 1 || width < 1 || height >= image.rows || width >= image.cols) continue;
    const int y = static_cast<int>(draw_int(0, image.rows - height));
    const int x = static_cast<int>(draw_int(0, image.cols - width));
    fill_.fill(out, {cv::Rect(x, y, width, height)});
    // At most one rectangle is erased per call.
    break;
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
