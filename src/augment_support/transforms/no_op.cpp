#include "augment_support/transforms/no_op.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& NoOp::declaration() {
  static const Declaration declaration{"NoOp",
                                       {{"p", ParamKind::Double, 0.5, "probability of applying"}},
                                       "Returns the image unchanged."};
  return declaration;
}

NoOp::NoOp(const Json& keywords) : Transform(declaration(), keywords) {}

cv::Mat NoOp::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  // A copy: the caller owns the result and may change it.
  return image.clone();
}

}  // namespace orvane_data_processing::augment_transforms
