/*
 * Reduces each channel to num_bits bits through a one-step composition. The constructor forwards
 * num_bits unchanged and fixes p at 1.0, so the declared prob only passes validation. apply passes
 * the boxes to the composition without a list check; they are labelled "object" and returned as
 * given.
 */
#include "augment_support/strategies/posterize/posterize.hpp"

#include "augment_support/transforms/posterize.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::posterize {

using augment_support::ParamKind;

const augment_support::Declaration& PosterizeAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "PosterizeAugmentation",
      {{"num_bits", ParamKind::Any, 4, "bits kept per channel"},
       {"prob", ParamKind::Double, 1.0, "checked, not used"}},
      "Reduces every channel to num_bits bits."};
  return declaration;
}

PosterizeAugmentation::PosterizeAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  Json keywords = Json::object();
  // num_bits has kind Any, so its type is not checked at binding; the posterize transform receives
  // it as given.
  augment_support::pass_on(keywords, bound, {"num_bits"});
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::Posterize>(keywords);
}

augment_support::AugmentResult PosterizeAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                            std::string_view) const {
  return augment_support::apply_composition(
      *transform_, image, bboxes, "object", augment_support::ResultBoxes::AsGiven, [&] {
        // num_bits is read back from the transform, not from the arguments.
        return "Posterization applied with num_bits: " +
               odp::to_text((*transform_)[0].param("num_bits"));
      });
}

}  // namespace orvane_data_processing::posterize
