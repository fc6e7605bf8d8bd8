/*
 * Resize holds a fixed target size and interpolation, both read once at construction. apply checks
 * the image and passes it, with the boxes, to the shared resize helper, so every call gives the
 * same output size.
 */
#include "augment_support/transforms/resize.hpp"

#include "augment_support/transforms/crop_and_resize.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& Resize::declaration() {
  static const Declaration declaration{
      "Resize",
      params_of({{"height", ParamKind::Any, nullptr, "height of the result in pixels (required)"},
                 {"width", ParamKind::Any, nullptr, "width of the result in pixels (required)"}},
                {interpolation_params()}, 1.0),
      "Resizes the image to height x width."};
  return declaration;
}

Resize::Resize(const Json& keywords) : Transform(declaration(), keywords) {
  // The size is read at construction, so a bad height or width fails when the transform is built,
  // not when it is first applied.
  size_ = read_crop_size(*this);
  interpolation_ = read_resize_interpolation(*this);
}

cv::Mat Resize::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  return resize(image, size_, interpolation_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
