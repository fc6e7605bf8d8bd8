/*
 * Declares RandomCrop's parameters (the required height and width plus the shared crop padding
 * options) and applies the crop. The image is checked, brought to a croppable form by
 * fit_for_crop, then cut at a random placement of the fixed size, with the boxes passed through
 * the same helpers.
 */
#include "augment_support/transforms/random_crop.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RandomCrop::declaration() {
  static const Declaration declaration{
      "RandomCrop",
      params_of({{"height", ParamKind::Any, nullptr, "height of the crop in pixels (required)"},
                 {"width", ParamKind::Any, nullptr, "width of the crop in pixels (required)"}},
                {crop_padding_params()}, 1.0),
      "Cuts height x width out of the image at a random place."};
  return declaration;
}

RandomCrop::RandomCrop(const Json& keywords) : Transform(declaration(), keywords) {
  size_ = read_crop_size(*this);
  padding_ = read_pad_settings(*this);
}

cv::Mat RandomCrop::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  // The placement below is drawn within source's size, that is the fitted image, not the input.
  const cv::Mat source = fit_for_crop(image, size_, padding_, class_name(), boxes);
  return cut(source, random_placement(source.size(), size_), boxes);
}

}  // namespace orvane_data_processing::augment_transforms
