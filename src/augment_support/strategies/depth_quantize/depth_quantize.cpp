/*
 * Quantises an 8-bit image by masking off the low bits of every value, with the mask worked out
 * from bit_depth on each call. The constructor validates the arguments against the static
 * declaration and keeps only bit_depth. apply checks the box list and the image depth, builds the
 * mask, and returns the new image with the boxes untouched.
 */
#include "augment_support/strategies/depth_quantize/depth_quantize.hpp"

#include "augment_support/transforms/pixel_ops.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::depth_quantize {

using augment_support::ParamKind;

const augment_support::Declaration& DepthQuantizeAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "DepthQuantizeAugmentation",
      {{"bit_depth", ParamKind::Integer, 4, "bits kept per value"},
       {"prob", ParamKind::Double, 1.0, "checked, not used"}},
      "Keeps the top bit_depth bits of every value."};
  return declaration;
}

DepthQuantizeAugmentation::DepthQuantizeAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  bit_depth_ = bound["bit_depth"].get<long long>();
  // prob_ is fixed at 1.0 whatever was passed; the bound prob is validated but never read.
  prob_ = 1.0;
}

augment_support::AugmentResult DepthQuantizeAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                                std::string_view) const {
  augment_transforms::require_list_argument(bboxes, "bboxes");
  augment_support::log_strategy("bit depth original bounding boxes: " + odp::to_text(bboxes));
  if (image.empty() || image.depth() != CV_8U) {
    throw odp::TypeError("bit depth quantisation needs an image of unsigned 8-bit values");
  }
  // (v // 2^(8 - d)) * 2^(8 - d) clears the low 8 - d bits for d in 1..8;
  // above 8 the factor is a fraction that maps every integer to itself; at 0
  // and below the factor is 256 or more and every value becomes 0.
  int mask = 0xFF;
  if (bit_depth_ <= 0) {
    mask = 0;
  } else if (bit_depth_ < 8) {
    // Example: bit_depth 3 gives (0xFF << 5) & 0xFF = 0xE0, so 200 (0xC8) becomes 192 (0xC0); a
    // bit_depth of 8 or more leaves the mask at 0xFF.
    mask = (0xFF << (8 - bit_depth_)) & 0xFF;
  }
  cv::Mat out = augment_transforms::mask_values(image, static_cast<unsigned char>(mask));
  augment_support::log_strategy("Bit depth reduced to " + std::to_string(bit_depth_) +
                                " bits per channel");
  return augment_support::make_result(std::move(out), std::move(bboxes));
}

}  // namespace orvane_data_processing::depth_quantize
