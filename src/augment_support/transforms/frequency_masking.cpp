/*
 * Frequency masking hands all its work to a StripeMasks set to the Rows axis. Its parameters come
 * from StripeMasks::params, with freq_mask_param as the stripe width, and the constructor passes
 * the read parameters to that object. apply only checks the image and returns the masked result,
 * and the boxes are left as they are.
 */
#include "augment_support/transforms/frequency_masking.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& FrequencyMasking::declaration() {
  static const Declaration declaration{
      "FrequencyMasking",
      StripeMasks::params("freq_mask_param", 30, "widest stripe of frequencies (rows), in pixels"),
      "Frequency masking: fills horizontal stripes across the whole width."};
  return declaration;
}

FrequencyMasking::FrequencyMasking(const Json& keywords)
    : Transform(declaration(), keywords),
      masks_(params(), "freq_mask_param", StripeMasks::Axis::Rows) {}

cv::Mat FrequencyMasking::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  return masks_.apply(image);
}

}  // namespace orvane_data_processing::augment_transforms
