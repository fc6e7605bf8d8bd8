/*
 * Builds the box-blur strategy. Only blur_limit reaches the Blur transform, whose probability is
 * pinned to 1. prob is bound through the declaration but never stored. apply checks that the boxes
 * are a list, logs them, and runs the composition, returning the boxes as given.
 */
#include "augment_support/strategies/blur/blur.hpp"

#include "augment_support/transforms/blur.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::blur {

using augment_support::ParamKind;

const augment_support::Declaration& BlurAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "BlurAugmentation",
      {{"blur_limit", ParamKind::Integer, 5, "largest kernel size"},
       {"prob", ParamKind::Double, 1.0, "checked, not used"}},
      "Box blur."};
  return declaration;
}

BlurAugmentation::BlurAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  Json keywords = Json::object();
  // Only blur_limit is forwarded; the bound prob is dropped here.
  augment_support::pass_on(keywords, bound, {"blur_limit"});
  // With p at 1, every apply blurs the image.
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::Blur>(keywords);
}

augment_support::AugmentResult BlurAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                       std::string_view) const {
  // A non-list bboxes is rejected before logging and before the image is touched.
  augment_transforms::require_list_argument(bboxes, "bboxes");
  augment_support::log_strategy("blur original bounding boxes: " + odp::to_text(bboxes));
  return augment_support::apply_composition(*transform_, image, bboxes, "object",
                                            augment_support::ResultBoxes::AsGiven,
                                            [] { return "Blur applied with limit"; });
}

}  // namespace orvane_data_processing::blur
