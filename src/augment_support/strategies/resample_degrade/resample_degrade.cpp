/*
 * Degrades detail by shrinking an image and enlarging it back through a one-step composition. The
 * constructor keeps scale_min and scale_max as raw JSON and pairs them as scale_range. It groups
 * the two interpolation codes into one object and fixes p at 1.0, so the declared prob only passes
 * validation. apply passes the boxes on without a list check, labelled "object" and returned as
 * given.
 */
#include "augment_support/strategies/resample_degrade/resample_degrade.hpp"

#include "augment_support/transforms/downscale.hpp"

namespace orvane_data_processing::resample_degrade {

using augment_support::ParamKind;

const augment_support::Declaration& ResampleDegradeAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "ResampleDegradeAugmentation",
      {{"scale_min", ParamKind::Any, 0.25, "least shrink factor"},
       {"scale_max", ParamKind::Any, 0.5, "greatest shrink factor"},
       {"upscale", ParamKind::Integer, 0, "OpenCV interpolation code for enlarging"},
       {"downscale", ParamKind::Integer, 0, "OpenCV interpolation code for shrinking"},
       {"prob", ParamKind::Double, 0.5, "checked, not used"}},
      "Shrinks and enlarges the image back."};
  return declaration;
}

ResampleDegradeAugmentation::ResampleDegradeAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  scale_min_ = bound["scale_min"];
  scale_max_ = bound["scale_max"];
  // With the defaults this is [0.25, 0.5]; the order is min then max as passed.
  scale_range_ = Json::array({scale_min_, scale_max_});
  Json pair = Json::object();
  pair["upscale"] = bound["upscale"];
  // Both codes default to 0, which in OpenCV is INTER_NEAREST.
  pair["downscale"] = bound["downscale"];
  Json keywords = Json::object();
  keywords["scale_range"] = scale_range_;
  keywords["interpolation_pair"] = pair;
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::Downscale>(keywords);
}

augment_support::AugmentResult ResampleDegradeAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                                  std::string_view) const {
  return augment_support::apply_composition(*transform_, image, bboxes, "object",
                                            augment_support::ResultBoxes::AsGiven,
                                            [&] { return "Downscale applied with scale range"; });
}

}  // namespace orvane_data_processing::resample_degrade
