/*
 * Builds the colour-jitter strategy. The four factor ranges pass unchanged to a ChromaJitter
 * transform whose probability is pinned to 1, and the bound prob is dropped. apply logs the
 * incoming boxes and runs the composition, returning boxes as given since only colours change.
 */
#include "augment_support/strategies/chroma_jitter/chroma_jitter.hpp"

#include "augment_support/transforms/chroma_jitter.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::chroma_jitter {

using augment_support::ParamKind;

const augment_support::Declaration& ChromaJitterAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "ChromaJitterAugmentation",
      {{"brightness", ParamKind::Any, Json::array({0.8, 1.2}), "brightness factor range"},
       {"contrast", ParamKind::Any, Json::array({0.8, 1.2}), "contrast factor range"},
       {"saturation", ParamKind::Any, Json::array({0.8, 1.2}), "saturation factor range"},
       {"hue", ParamKind::Any, Json::array({-0.5, 0.5}), "hue shift range"},
       {"prob", ParamKind::Double, 1.0, "checked, not used"}},
      "Random brightness, contrast, saturation and hue."};
  return declaration;
}

ChromaJitterAugmentation::ChromaJitterAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  Json keywords = Json::object();
  // The ranges go on exactly as bound, for example brightness [0.8, 1.2] by default; no range is
  // checked here.
  augment_support::pass_on(keywords, bound, {"brightness", "contrast", "saturation", "hue"});
  // p at 1 makes the jitter run on every apply.
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::ChromaJitter>(keywords);
}

augment_support::AugmentResult ChromaJitterAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                               std::string_view) const {
  // Unlike the blur and affine warp strategies, there is no list check before logging, so any JSON
  // value reaches the composition.
  augment_support::log_strategy("chroma jitter original bounding boxes: " + odp::to_text(bboxes));
  return augment_support::apply_composition(
      *transform_, image, bboxes, "object", augment_support::ResultBoxes::AsGiven,
      [&] { return "Chroma jitter applied with brightness"; });
}

}  // namespace orvane_data_processing::chroma_jitter
