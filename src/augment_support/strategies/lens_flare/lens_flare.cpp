/*
 * Draws a random lens flare through a one-step composition. The constructor forwards the flare
 * region, the angle bounds and the least circle count, and adds a fixed source radius. It passes
 * the bound prob on as p, so here prob sets how often the transform acts rather than being fixed
 * at 1.0. apply hands the boxes over without a list check, labelled "object" and returned as
 * given.
 */
#include "augment_support/strategies/lens_flare/lens_flare.hpp"

#include "augment_support/transforms/random_lens_flare.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::lens_flare {

using augment_support::ParamKind;

const augment_support::Declaration& LensFlareAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "LensFlareAugmentation",
      {{"flare_roi", ParamKind::Any, Json::array({0.0, 0.0, 1.0, 0.5}),
        "region of the flare source"},
       {"angle_lower", ParamKind::Any, 0.0, "lower bound of the flare angle"},
       {"angle_upper", ParamKind::Any, 1.0, "upper bound of the flare angle"},
       {"num_flare_circles_lower", ParamKind::Any, 6, "least number of flare circles"},
       {"prob", ParamKind::Double, 0.5, "probability of drawing the flare on a call"}},
      "Lens flare, drawn with probability prob."};
  return declaration;
}

LensFlareAugmentation::LensFlareAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  Json keywords = Json::object();
  augment_support::pass_on(keywords, bound,
                           {"flare_roi", "angle_lower", "angle_upper", "num_flare_circles_lower"});
  // src_radius is always 200; no declared parameter changes it.
  keywords["src_radius"] = 200;
  // Unlike the other strategies here, p comes from the arguments; with the default 0.5, a call
  // draws the flare with probability one half.
  keywords["p"] = bound["prob"];
  transform_ = augment_support::compose_of<augment_transforms::RandomLensFlare>(keywords);
}

augment_support::AugmentResult LensFlareAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                            std::string_view) const {
  return augment_support::apply_composition(
      *transform_, image, bboxes, "object", augment_support::ResultBoxes::AsGiven, [&] {
        const auto& flare = (*transform_)[0];
        return "Lens flare applied with flare_roi: " + odp::to_text(flare.param("flare_roi")) +
               ", angle_lower: " + odp::to_text(flare.param("angle_lower")) +
               ", angle_upper: " + odp::to_text(flare.param("angle_upper")) +
               ", num_flare_circles_lower: " + odp::to_text(flare.param("num_flare_circles_lower"));
      });
}

}  // namespace orvane_data_processing::lens_flare
