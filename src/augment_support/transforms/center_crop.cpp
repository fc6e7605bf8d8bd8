/*
 * Cuts a fixed-size region from the middle of the image. The constructor reads the crop size and
 * padding settings. apply first passes the image and its boxes through fit_for_crop with those
 * settings, then hands the returned source, the centred rectangle and the boxes to cut.
 */
#include "augment_support/transforms/center_crop.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& CenterCrop::declaration() {
  static const Declaration declaration{
      "CenterCrop",
      params_of({{"height", ParamKind::Any, nullptr, "height of the crop in pixels (required)"},
                 {"width", ParamKind::Any, nullptr, "width of the crop in pixels (required)"}},
                {crop_padding_params()}, 1.0),
      "Cuts height x width out of the middle of the image."};
  return declaration;
}

CenterCrop::CenterCrop(const Json& keywords) : Transform(declaration(), keywords) {
  size_ = read_crop_size(*this);
  padding_ = read_pad_settings(*this);
}

cv::Mat CenterCrop::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const cv::Mat source = fit_for_crop(image, size_, padding_, class_name(), boxes);
  // Integer division rounds the offset down, so an odd leftover lands on the right or bottom: 11
  // columns cropped to 4 start at column 3, leaving 3 left and 4 right.
  const cv::Rect middle((source.cols - size_.width) / 2, (source.rows - size_.height) / 2,
                        size_.width, size_.height);
  return cut(source, middle, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
