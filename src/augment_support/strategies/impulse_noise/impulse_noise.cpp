/*
 * Adds salt-and-pepper noise through a one-step composition. The constructor renames the two range
 * parameters to the keys the transform takes and fixes p at 1.0, keeping the bound prob only for
 * prob(). apply checks and logs the boxes. It then passes all of them, with no area filter, to the
 * composition with label 0 and the ListOrNull mode.
 */
#include "augment_support/strategies/impulse_noise/impulse_noise.hpp"

#include "augment_support/transforms/salt_and_pepper.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::impulse_noise {

using augment_support::ParamKind;

const augment_support::Declaration& SaltAndPepperNoiseAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "SaltAndPepperNoiseAugmentation",
      {{"amount_range", ParamKind::Any, Json::array({0.01, 0.06}),
        "range of the share of noisy pixels"},
       {"salt_vs_pepper_range", ParamKind::Any, Json::array({0.4, 0.6}),
        "range of the share of white"},
       {"prob", ParamKind::Double, 0.5, "stored, not used"}},
      "Salt-and-pepper noise."};
  return declaration;
}

SaltAndPepperNoiseAugmentation::SaltAndPepperNoiseAugmentation(
    const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  prob_ = bound["prob"].get<double>();
  Json keywords = Json::object();
  // pass_on is not used here because the declared names end in _range while the transform's keys
  // do not: amount_range becomes amount and salt_vs_pepper_range becomes salt_vs_pepper.
  keywords["amount"] = bound["amount_range"];
  keywords["salt_vs_pepper"] = bound["salt_vs_pepper_range"];
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::SaltAndPepper>(keywords);
}

augment_support::AugmentResult SaltAndPepperNoiseAugmentation::apply(const cv::Mat& image,
                                                                     Json bboxes,
                                                                     std::string_view) const {
  augment_transforms::require_list_argument(bboxes, "bboxes");
  augment_support::log_strategy("Salt and Pepper original bounding boxes: " + odp::to_text(bboxes));
  return augment_support::apply_composition(
      *transform_, image, bboxes, 0, augment_support::ResultBoxes::ListOrNull, [&] {
        // The message is fixed and shows no parameter values.
        return "Salt and pepper noise applied with the transform library's built-in SaltAndPepper";
      });
}

}  // namespace orvane_data_processing::impulse_noise
