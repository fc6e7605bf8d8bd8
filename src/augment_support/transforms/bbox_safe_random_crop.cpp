/*
 * Crops the area that draw_box_safe_area picks from the image size, the boxes and erosion_rate,
 * then lets cut trim the image and boxes to it. The constructor reads only the erosion rate.
 */
#include "augment_support/transforms/bbox_safe_random_crop.hpp"

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& BBoxSafeRandomCrop::declaration() {
  static const Declaration declaration{
      "BBoxSafeRandomCrop",
      {{"erosion_rate", ParamKind::Any, 0.0,
        "share of the boxes' union, 0 to 1, that the crop may cut away"},
       probability_param(1.0)},
      "Crops a random area that holds every box."};
  return declaration;
}

BBoxSafeRandomCrop::BBoxSafeRandomCrop(const Json& keywords) : Transform(declaration(), keywords) {
  erosion_rate_ = read_share(*this, "erosion_rate");
}

cv::Mat BBoxSafeRandomCrop::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  // The image is never resized; the output size depends on the drawn area.
  return cut(image, draw_box_safe_area(image.size(), boxes, erosion_rate_), boxes);
}

}  // namespace orvane_data_processing::augment_transforms
