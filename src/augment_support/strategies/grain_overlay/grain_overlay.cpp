/*
 * Overlays Gaussian film grain through a one-step noise composition. The constructor forwards
 * std_range, mean_range, per_channel and noise_scale_factor unchanged and sets p to 1.0, so the
 * transform runs on every call and the declared prob only passes validation.
 */
#include "augment_support/strategies/grain_overlay/grain_overlay.hpp"

#include "augment_support/transforms/gauss_noise.hpp"

namespace orvane_data_processing::grain_overlay {

using augment_support::ParamKind;

const augment_support::Declaration& GrainOverlayAugmentation::declaration() {
  // Every parameter but prob has kind Any, so values of any JSON type bind here and go to the
  // transform as they are.
  static const augment_support::Declaration declaration{
      "GrainOverlayAugmentation",
      {{"std_range", ParamKind::Any, Json::array({0.1, 0.2}),
        "range of the noise's standard deviation"},
       {"mean_range", ParamKind::Any, Json::array({0, 0}), "range of the noise's mean"},
       {"per_channel", ParamKind::Any, true, "noise of its own per channel"},
       {"noise_scale_factor", ParamKind::Any, 1, "resolution of the noise field"},
       {"prob", ParamKind::Double, 1.0, "checked, not used"}},
      "Film grain."};
  return declaration;
}

GrainOverlayAugmentation::GrainOverlayAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  Json keywords = Json::object();
  augment_support::pass_on(keywords, bound,
                           {"std_range", "mean_range", "per_channel", "noise_scale_factor"});
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::GaussNoise>(keywords);
}

augment_support::AugmentResult GrainOverlayAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                               std::string_view) const {
  // The boxes go to the composition without a list check, labelled "object". The message is the
  // transform's own repr, so it reflects the values the transform holds.
  return augment_support::apply_composition(
      *transform_, image, bboxes, "object", augment_support::ResultBoxes::AsGiven,
      [&] { return "Film grain applied: " + (*transform_)[0].repr(); });
}

}  // namespace orvane_data_processing::grain_overlay
