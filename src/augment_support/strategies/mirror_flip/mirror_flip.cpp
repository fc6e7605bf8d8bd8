/*
 * Mirrors an image left to right on every call, passing all boxes on unfiltered. The constructor
 * keeps the bound prob for prob() but builds the composition with p fixed at 1.0. apply checks the
 * box list and runs the composition with label 0 and the ListOrNull mode.
 */
#include "augment_support/strategies/mirror_flip/mirror_flip.hpp"

#include "augment_support/transforms/mirror_flip.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::mirror_flip {

using augment_support::ParamKind;

const augment_support::Declaration& MirrorFlipAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "MirrorFlipAugmentation",
      {{"prob", ParamKind::Double, 1.0, "stored; every call mirrors"}},
      "Mirrors the image left to right."};
  return declaration;
}

MirrorFlipAugmentation::MirrorFlipAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  prob_ = bound["prob"].get<double>();
  transform_ = augment_support::compose_of<augment_transforms::MirrorFlip>(Json{{"p", 1.0}});
}

augment_support::AugmentResult MirrorFlipAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                             std::string_view) const {
  augment_transforms::require_list_argument(bboxes, "bboxes");
  // The message logged is the incoming box list, not a report of the flip.
  return augment_support::apply_composition(
      *transform_, image, bboxes, 0, augment_support::ResultBoxes::ListOrNull,
      [&] { return "Mirror flip original bounding boxes: " + odp::to_text(bboxes); });
}

}  // namespace orvane_data_processing::mirror_flip
