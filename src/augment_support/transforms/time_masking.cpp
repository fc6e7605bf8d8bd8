/*
 * TimeMasking declares the stripe parameters under time_mask_param, with a widest stripe of 40 by
 * default. StripeMasks then draws and fills full-height columns; boxes are left untouched.
 */
#include "augment_support/transforms/time_masking.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& TimeMasking::declaration() {
  static const Declaration declaration{
      "TimeMasking",
      StripeMasks::params("time_mask_param", 40, "widest stripe of time (columns), in pixels"),
      "Time masking: fills vertical stripes across the whole height."};
  return declaration;
}

TimeMasking::TimeMasking(const Json& keywords)
    : Transform(declaration(), keywords),
      masks_(params(), "time_mask_param", StripeMasks::Axis::Columns) {}

cv::Mat TimeMasking::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  return masks_.apply(image);
}

}  // namespace orvane_data_processing::augment_transforms
