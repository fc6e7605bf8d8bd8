/*
 * Adds camera sensor noise through a one-step composition. The constructor forwards color_shift
 * and intensity unchanged and fixes p at 1.0, so the declared prob only passes validation. apply
 * logs the incoming boxes, then runs the composition with label "object", returning the boxes as
 * given. It reports the two ranges the transform holds.
 */
#include "augment_support/strategies/sensor_noise/sensor_noise.hpp"

#include "augment_support/transforms/sensor_noise.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::sensor_noise {

using augment_support::ParamKind;

const augment_support::Declaration& SensorNoiseAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "SensorNoiseAugmentation",
      {{"color_shift", ParamKind::Any, Json::array({0.01, 0.05}), "range of the hue jitter"},
       {"intensity", ParamKind::Any, Json::array({0.1, 0.5}), "range of the noise strength"},
       {"prob", ParamKind::Double, 0.5, "checked, not used"}},
      "Camera sensor noise."};
  return declaration;
}

SensorNoiseAugmentation::SensorNoiseAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  Json keywords = Json::object();
  augment_support::pass_on(keywords, bound, {"color_shift", "intensity"});
  keywords["p"] = 1.0;
  transform_ = augment_support::compose_of<augment_transforms::SensorNoise>(keywords);
}

augment_support::AugmentResult SensorNoiseAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                              std::string_view) const {
  // Logged without first checking that bboxes is a list; to_text receives whatever JSON was
  // passed.
  augment_support::log_strategy("Sensor noise original bounding boxes: " + odp::to_text(bboxes));
  return augment_support::apply_composition(
      *transform_, image, bboxes, "object", augment_support::ResultBoxes::AsGiven, [&] {
        const auto& noise = (*transform_)[0];
        // Both values are read back from the transform, so they show what it was built with.
        return "Sensor noise applied with color shift: " +
               odp::to_text(noise.param("color_shift")) +
               ", intensity: " + odp::to_text(noise.param("intensity"));
      });
}

}  // namespace orvane_data_processing::sensor_noise
