/*
 * Overlays rain through a one-step composition. The constructor joins the three per-channel drop
 * colours into one array and stores it for drop_color(). It builds the transform's keywords from
 * the other parameters with p fixed at 1.0, so the declared prob only passes validation. apply
 * passes the boxes on without a list check, labelled "object" and returned as given.
 */
#include "augment_support/strategies/rain/rain.hpp"

#include "augment_support/transforms/random_rain.hpp"

namespace orvane_data_processing::rain {

using augment_support::ParamKind;

const augment_support::Declaration& RainAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "RainAugmentation",
      {{"slant_range", ParamKind::Any, Json::array({-15, 15}), "range of the drops' slant"},
       {"drop_length", ParamKind::Any, 50, "drop length in pixels"},
       {"drop_width", ParamKind::Any, 1, "drop width in pixels"},
       {"red_drop_color", ParamKind::Any, 200, "red of the drops"},
       {"green_drop_color", ParamKind::Any, 255, "green of the drops"},
       {"blue_drop_color", ParamKind::Any, 255, "blue of the drops"},
       {"blur_value", ParamKind::Any, 7, "blur that goes with the rain"},
       {"brightness_coefficient", ParamKind::Any, 0.7, "factor on the brightness"},
       {"rain_type", ParamKind::Any, "default", "kind of rain"},
       {"prob", ParamKind::Double, 1.0, "checked, not used"}},
      "Rain drops over the image."};
  return declaration;
}

RainAugmentation::RainAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  // Order is red, green, blue; the defaults give [200, 255, 255].
  drop_color_ =
      Json::array({bound["red_drop_color"], bound["green_drop_color"], bound["blue_drop_color"]});
  Json keywords = Json::object();
  // pass_on copies each named bound value under the same key; drop_color has no matching
  // parameter, so it is set by hand.
  augment_support::pass_on(keywords, bound, {"slant_range", "drop_length", "drop_width"});
  keywords["drop_color"] = drop_color_;
  augment_support::pass_on(keywords, bound, {"blur_value", "brightness_coefficient", "rain_type"});
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::RandomRain>(keywords);
}

augment_support::AugmentResult RainAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                       std::string_view) const {
  // The message is fixed and shows neither drop_length nor any other value.
  return augment_support::apply_composition(*transform_, image, bboxes, "object",
                                            augment_support::ResultBoxes::AsGiven,
                                            [&] { return "Rain applied with drop_length"; });
}

}  // namespace orvane_data_processing::rain
