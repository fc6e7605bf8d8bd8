/*
 * Darkens an image by multiplying every 8-bit value by one factor. The constructor binds the
 * arguments and stores brightness_factor as raw JSON without checking its type, so a bad factor
 * only fails when apply runs. apply checks, in order, the box list, the factor's type and the
 * image depth. It then scales the image and returns it with the boxes unchanged.
 */
#include "augment_support/strategies/dim_light/dim_light.hpp"

#include <algorithm>
#include <cmath>

#include "augment_support/transforms/declaration.hpp"
#include "augment_support/transforms/pixel_ops.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::dim_light {

using augment_support::ParamKind;

const augment_support::Declaration& DimLightSimulationAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "DimLightSimulationAugmentation",
      {{"brightness_factor", ParamKind::Any, 0.3, "factor on every value"},
       {"prob", ParamKind::Double, 1.0, "checked, not used"}},
      "Darkens the image by one factor."};
  return declaration;
}

DimLightSimulationAugmentation::DimLightSimulationAugmentation(
    const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  // Any JSON value is accepted here, since the parameter kind is Any.
  brightness_factor_ = bound["brightness_factor"];
  prob_ = 1.0;
}

augment_support::AugmentResult DimLightSimulationAugmentation::apply(const cv::Mat& image,
                                                                     Json bboxes,
                                                                     std::string_view) const {
  augment_transforms::require_list_argument(bboxes, "bboxes");
  if (!brightness_factor_.is_number() && !brightness_factor_.is_boolean()) {
    throw odp::TypeError("unsupported operand type(s) for *: 'image' and '" +
                         augment_transforms::json_type_name(brightness_factor_) + "'");
  }
  if (image.empty() || image.depth() != CV_8U) {
    throw odp::TypeError("dim light simulation needs an image of unsigned 8-bit values");
  }
  // A boolean counts as 1.0 or 0.0, so true keeps every value and false turns the image black.
  // Other numbers, integers included, are read as doubles; with 0.3, 255 becomes 76.5, cut to 76.
  const double factor = brightness_factor_.is_boolean()
                            ? (brightness_factor_.get<bool>() ? 1.0 : 0.0)
                            : brightness_factor_.get<double>();
  // Truncation toward zero, as the product is cut to its integer part;
  // products outside 0..255 (factors above 1 or below 0) are clipped.
  cv::Mat out = augment_transforms::scale_values_truncated(image, factor);
  augment_support::log_strategy("Dim light simulation applied with brightness factor: " +
                                odp::to_text(brightness_factor_));
  return augment_support::make_result(std::move(out), std::move(bboxes));
}

}  // namespace orvane_data_processing::dim_light
