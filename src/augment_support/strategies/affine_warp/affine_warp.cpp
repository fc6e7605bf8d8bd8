/*
 * Builds the affine warp strategy. The declared parameters are bound, given interpolation and
 * border names are turned into OpenCV integers by strat_map, and everything goes to a
 * ShiftScaleRotate transform wrapped in a composition with its probability pinned to 1. apply
 * checks that the boxes are a list, logs them and runs the composition, which moves the boxes with
 * the image.
 */
#include "augment_support/strategies/affine_warp/affine_warp.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/shift_scale_rotate.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::affine_warp {

using augment_support::ParamKind;

Json strat_map(const Json& strategy) {
  if (!strategy.is_string())
    augment_transforms::throw_argument_type_error("strategy", "str", strategy);
  // Built per call: the constructor asks at most twice.
  const std::pair<const char*, int> table[] = {
      {"cv2.INTER_LINEAR", cv::INTER_LINEAR},
      {"cv2.INTER_NEAREST", cv::INTER_NEAREST},
      {"cv2.INTER_CUBIC", cv::INTER_CUBIC},
      {"cv2.INTER_LANCZOS4", cv::INTER_LANCZOS4},
      {"cv2.INTER_AREA", cv::INTER_AREA},
      {"cv2.BORDER_CONSTANT", cv::BORDER_CONSTANT},
      {"cv2.BORDER_REFLECT", cv::BORDER_REFLECT},
      {"cv2.BORDER_REPLICATE", cv::BORDER_REPLICATE},
      {"cv2.BORDER_REFLECT_101", cv::BORDER_REFLECT_101},
      {"cv2.BORDER_WRAP", cv::BORDER_WRAP},
  };
  // get_ref reads the stored string without copying it; it is safe after the is_string check
  // above.
  const auto& name = strategy.get_ref<const std::string&>();
  // The match is exact and case-sensitive. "cv2.INTER_CUBIC" gives cv::INTER_CUBIC, while
  // "INTER_CUBIC" without the prefix matches nothing.
  for (const auto& [key, flag] : table) {
    if (name == key) return flag;
  }
  // An unmatched name is not an error here; the constructor passes this null on as the flag value.
  return nullptr;
}

const augment_support::Declaration& AffineWarpAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "AffineWarpAugmentation",
      {{"prob", ParamKind::Double, 0.5, "stored; the transform runs on every call"},
       {"shift_limit", ParamKind::Any, Json::array({-0.0625, 0.0625}),
        "shift range, fraction of each side"},
       {"scale_limit", ParamKind::Any, Json::array({-0.1, 0.1}), "scale range added to 1"},
       {"rotate_limit", ParamKind::Any, Json::array({-45, 45}), "rotation range in degrees"},
       {"interpolation", ParamKind::Any, cv::INTER_LINEAR,
        "interpolation flag name, such as 'cv2.INTER_CUBIC'"},
       {"border_mode", ParamKind::Any, cv::BORDER_CONSTANT,
        "border flag name, such as 'cv2.BORDER_REFLECT_101'"},
       {"rotate_method", ParamKind::Any, "ellipse", "how rotated boxes are bounded"},
       {"mask_interpolation", ParamKind::Any, 0, "interpolation flag for masks"},
       {"fill", ParamKind::Any, 0, "fill value of constant borders"},
       {"fill_mask", ParamKind::Any, 0, "fill value of masks"}},
      "Random shift, scale and rotation."};
  return declaration;
}

AffineWarpAugmentation::AffineWarpAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  // prob is only stored and exposed through prob(); the transform below ignores it.
  prob_ = bound["prob"].get<double>();
  // Only a given value goes through strat_map, so it must be text. An integer such as 2 passed as
  // interpolation raises the TypeError, while the defaults are integers already.
  const Json interpolation =
      bound.was_given("interpolation") ? strat_map(bound["interpolation"]) : Json(cv::INTER_LINEAR);
  const Json border_mode =
      bound.was_given("border_mode") ? strat_map(bound["border_mode"]) : Json(cv::BORDER_CONSTANT);
  Json keywords = Json::object();
  // The ranges and the later box and fill options reach the transform exactly as bound; only the
  // two flags are translated.
  augment_support::pass_on(keywords, bound, {"shift_limit", "scale_limit", "rotate_limit"});
  keywords["interpolation"] = interpolation;
  keywords["border_mode"] = border_mode;
  augment_support::pass_on(keywords, bound,
                           {"rotate_method", "mask_interpolation", "fill", "fill_mask"});
  // Pinning p to 1 makes the transform fire on every apply.
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::ShiftScaleRotate>(keywords);
}

augment_support::AugmentResult AffineWarpAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                             std::string_view) const {
  // The list check comes first, so a non-list fails before anything is logged.
  augment_transforms::require_list_argument(bboxes, "bboxes");
  augment_support::log_strategy("affine warp original bounding boxes: " + odp::to_text(bboxes));
  // ListOrNull shapes the returned boxes, unlike the AsGiven used by the colour-only strategies.
  return augment_support::apply_composition(
      *transform_, image, bboxes, 0, augment_support::ResultBoxes::ListOrNull,
      [&] { return "Affine warp transformation applied with shift limit"; });
}

}  // namespace orvane_data_processing::affine_warp
