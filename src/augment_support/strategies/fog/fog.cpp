/*
 * Adds random fog by wrapping one fog transform in a composition. The constructor copies
 * alpha_coef and fog_coef_range from the bound arguments into the transform's keywords and forces
 * p to 1.0, so the declared prob only passes validation. apply hands the boxes to the composition
 * without checking them first; they are labelled "object" and returned as given.
 */
#include "augment_support/strategies/fog/fog.hpp"

#include "augment_support/transforms/random_fog.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::fog {

using augment_support::ParamKind;

const augment_support::Declaration& FogAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "FogAugmentation",
      {{"alpha_coef", ParamKind::Any, 0.1, "transparency of the fog patches"},
       {"fog_coef_range", ParamKind::Any, Json::array({0.1, 0.5}), "range of the fog density"},
       {"prob", ParamKind::Double, 0.5, "checked, not used"}},
      "Fog."};
  return declaration;
}

FogAugmentation::FogAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  Json keywords = Json::object();
  augment_support::pass_on(keywords, bound, {"alpha_coef", "fog_coef_range"});
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::RandomFog>(keywords);
}

augment_support::AugmentResult FogAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                      std::string_view) const {
  return augment_support::apply_composition(
      *transform_, image, bboxes, "object", augment_support::ResultBoxes::AsGiven, [&] {
        // Only alpha_coef, read back from the transform, appears in the message; the fog range is
        // not logged.
        return "Fog applied with coefficients: " +
               odp::to_text((*transform_)[0].param("alpha_coef"));
      });
}

}  // namespace orvane_data_processing::fog
