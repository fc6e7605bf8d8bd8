/*
 * Builds the snow strategy: it binds four declared parameters and passes brightness_coeff,
 * snow_point_range and method unchanged to one RandomSnow transform with p fixed at 1, wrapped in
 * a COCO-box composition. apply runs the composition with one "object" label per box and returns
 * the composed boxes unchecked.
 */
#include "augment_support/strategies/snow/snow.hpp"

#include "augment_support/transforms/random_snow.hpp"

namespace orvane_data_processing::snow {

using augment_support::ParamKind;

const augment_support::Declaration& SnowAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "SnowAugmentation",
      {{"brightness_coeff", ParamKind::Any, 2.5, "factor on the lightness of snowed pixels"},
       {"snow_point_range", ParamKind::Any, Json::array({0.1, 0.3}), "range of the snow level"},
       {"method", ParamKind::Any, "bleach", "rendering method"},
       {"prob", ParamKind::Double, 1.0, "checked, not used"}},
      "Snow."};
  return declaration;
}

SnowAugmentation::SnowAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  Json keywords = Json::object();
  augment_support::pass_on(keywords, bound, {"brightness_coeff", "snow_point_range", "method"});
  // prob is bound and must be a double, but it is not forwarded. With p = 1 the snow is drawn on
  // every call.
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::RandomSnow>(keywords);
}

augment_support::AugmentResult SnowAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                       std::string_view) const {
  // The labels are counted by box_count, so a bboxes value without a length fails with a TypeError
  // before the transform runs.
  return augment_support::apply_composition(*transform_, image, bboxes, "object",
                                            augment_support::ResultBoxes::AsGiven,
                                            [&] { return "Snow applied"; });
}

}  // namespace orvane_data_processing::snow
