/*
 * Shifts hue, saturation and value through a one-step composition. The constructor stores the
 * bound prob for callers to read but forwards only the three shift limits, with p fixed at 1.0.
 * apply checks and logs the incoming boxes and drops those without area. It then runs the
 * composition with label 0 and the ListOrNull result mode, building a message from the limits the
 * transform holds.
 */
#include "augment_support/strategies/hsv/hsv.hpp"

#include "augment_support/transforms/hue_saturation_value.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::hsv {

using augment_support::ParamKind;

const augment_support::Declaration& HueSaturationValueAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "HueSaturationValueAugmentation",
      {{"prob", ParamKind::Double, 0.5, "stored; the transform runs on every call"},
       {"hue_shift_limit", ParamKind::Any, Json::array({-20, 20}), "hue shift range"},
       {"sat_shift_limit", ParamKind::Any, Json::array({-30, 30}), "saturation shift range"},
       {"val_shift_limit", ParamKind::Any, Json::array({-20, 20}), "value shift range"}},
      "Shifts hue, saturation and value."};
  return declaration;
}

HueSaturationValueAugmentation::HueSaturationValueAugmentation(
    const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  // prob_ is exposed by prob() but never reaches the transform.
  prob_ = bound["prob"].get<double>();
  Json keywords = Json::object();
  augment_support::pass_on(keywords, bound,
                           {"hue_shift_limit", "sat_shift_limit", "val_shift_limit"});
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::HueSaturationValue>(keywords);
}

augment_support::AugmentResult HueSaturationValueAugmentation::apply(const cv::Mat& image,
                                                                     Json bboxes,
                                                                     std::string_view) const {
  augment_transforms::require_list_argument(bboxes, "bboxes");
  // Logged before filtering, so boxes that are dropped below still appear here.
  augment_support::log_strategy(" hsv original bounding boxes: " + odp::to_text(bboxes));
  const Json kept = augment_support::boxes_with_area(bboxes);
  // Label 0 and ListOrNull differ from the fog and rain strategies, which pass "object" and
  // AsGiven.
  return augment_support::apply_composition(
      *transform_, image, kept, 0, augment_support::ResultBoxes::ListOrNull, [&] {
        const auto& hsv = (*transform_)[0];
        return "Hue, saturation, and value applied with limits: " +
               odp::to_text(hsv.param("hue_shift_limit")) + ", " +
               odp::to_text(hsv.param("sat_shift_limit")) + ", " +
               odp::to_text(hsv.param("val_shift_limit"));
      });
}

}  // namespace orvane_data_processing::hsv
