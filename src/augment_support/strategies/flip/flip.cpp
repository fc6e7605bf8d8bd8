/*
 * Mirrors an image left to right on every call, passing on only boxes that have an area. The
 * constructor validates the arguments but discards them, and builds a one-step composition with p
 * fixed at 1.0. apply checks and logs the boxes, filters them, then runs the composition,
 * labelling boxes "object" and returning them as given.
 */
#include "augment_support/strategies/flip/flip.hpp"

#include "augment_support/transforms/mirror_flip.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::flip {

using augment_support::ParamKind;

const augment_support::Declaration& MirrorFlipAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "MirrorFlipAugmentation",
      {{"prob", ParamKind::Double, 0.5, "checked, not used: every call mirrors"}},
      "Mirrors the image left to right."};
  return declaration;
}

MirrorFlipAugmentation::MirrorFlipAugmentation(const augment_support::CallArgs& args) {
  augment_transforms::bind_arguments(declaration(), args);
  transform_ = augment_support::compose_of<augment_transforms::MirrorFlip>(Json{{"p", 1.0}});
}

augment_support::AugmentResult MirrorFlipAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                             std::string_view) const {
  augment_transforms::require_list_argument(bboxes, "bboxes");
  augment_support::log_strategy("flip original bounding boxes: " + odp::to_text(bboxes));
  const Json kept = augment_support::boxes_with_area(bboxes);
  return augment_support::apply_composition(
      *transform_, image, kept, "object", augment_support::ResultBoxes::AsGiven, [&] {
        // The logged probability is read back from the transform, so it always shows 1.0, not the
        // declared prob.
        return "Mirror flip applied with probability: " + odp::to_text(Json((*transform_)[0].p()));
      });
}

}  // namespace orvane_data_processing::flip
