/*
 * Builds the brightness-and-contrast strategy: it binds five parameters, keeps prob, and forwards
 * the two limits and two flags unchanged to one RandomToneAdjust transform with p fixed at 1.
 * apply checks that bboxes is a list, logs the boxes as received, runs the composition with label
 * 0 per box, and requires the composed boxes to be a list or null.
 */
#include "augment_support/strategies/tone_adjust/tone_adjust.hpp"

#include "augment_support/transforms/random_tone_adjust.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::tone_adjust {

using augment_support::ParamKind;

const augment_support::Declaration& ToneAdjustAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "ToneAdjustAugmentation",
      {{"prob", ParamKind::Double, 1.0, "stored; the transform runs on every call"},
       {"brightness_limit", ParamKind::Any, Json::array({-0.2, 0.2}), "brightness change range"},
       {"contrast_limit", ParamKind::Any, Json::array({-0.2, 0.2}), "contrast change range"},
       {"brightness_by_max", ParamKind::Any, true, "brightness relative to the maximum value"},
       {"ensure_safe_range", ParamKind::Any, false, "avoid clipping"}},
      "Random brightness and contrast."};
  return declaration;
}

ToneAdjustAugmentation::ToneAdjustAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  prob_ = bound["prob"].get<double>();
  Json keywords = Json::object();
  augment_support::pass_on(
      keywords, bound,
      {"brightness_limit", "contrast_limit", "brightness_by_max", "ensure_safe_range"});
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::RandomToneAdjust>(keywords);
}

augment_support::AugmentResult ToneAdjustAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                             std::string_view) const {
  // The check comes first, so a non-list fails before any debug line is written.
  augment_transforms::require_list_argument(bboxes, "bboxes");
  // Logged before the composition runs, so the line records the boxes exactly as the caller passed
  // them.
  augment_support::log_strategy("tone adjust original bounding boxes: " + odp::to_text(bboxes));
  // Unlike the other wrapping strategies, each placeholder label is the integer 0. ListOrNull
  // turns composed boxes of any other type into a TypeError.
  return augment_support::apply_composition(
      *transform_, image, bboxes, 0, augment_support::ResultBoxes::ListOrNull,
      [&] { return "Brightness and contrast applied with limits"; });
}

}  // namespace orvane_data_processing::tone_adjust
