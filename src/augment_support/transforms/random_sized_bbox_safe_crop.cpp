/*
 * Crops a random rectangle, chosen by draw_box_safe_area from the image size, the boxes and
 * erosion_rate. It then passes that rectangle to cut_and_resize, which makes the fixed-size image
 * and receives the boxes.
 */
#include "augment_support/transforms/random_sized_bbox_safe_crop.hpp"

#include "augment_support/transforms/crop_and_resize.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RandomSizedBBoxSafeCrop::declaration() {
  static const Declaration declaration{
      "RandomSizedBBoxSafeCrop",
      params_of({{"height", ParamKind::Any, nullptr, "height of the result in pixels (required)"},
                 {"width", ParamKind::Any, nullptr, "width of the result in pixels (required)"},
                 {"erosion_rate", ParamKind::Any, 0.0,
                  "share of the boxes' union, 0 to 1, that the crop may cut away"}},
                {interpolation_params()}, 1.0),
      "Crops a random area that holds every box and resizes it to height x width."};
  return declaration;
}

RandomSizedBBoxSafeCrop::RandomSizedBBoxSafeCrop(const Json& keywords)
    : Transform(declaration(), keywords) {
  size_ = read_crop_size(*this);
  // Read once with read_share and passed unchanged to draw_box_safe_area on every call.
  erosion_rate_ = read_share(*this, "erosion_rate");
  interpolation_ = read_resize_interpolation(*this);
}

cv::Mat RandomSizedBBoxSafeCrop::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  // The rectangle depends on the boxes, so it is drawn before cut_and_resize receives them.
  return cut_and_resize(image, draw_box_safe_area(image.size(), boxes, erosion_rate_), size_,
                        interpolation_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
