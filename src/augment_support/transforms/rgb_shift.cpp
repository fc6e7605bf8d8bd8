/*
 * Shifts each colour channel of an RGB image by its own random amount, drawn once per channel per
 * call.
 */
#include "augment_support/transforms/rgb_shift.hpp"

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RGBShift::declaration() {
  static const Declaration declaration{
      "RGBShift",
      {{"r_shift_limit", ParamKind::Any, 20,
        "range of the red shift, or x for [-x, x], in values of 0 to 255"},
       {"g_shift_limit", ParamKind::Any, 20, "range of the green shift, or x for [-x, x]"},
       {"b_shift_limit", ParamKind::Any, 20, "range of the blue shift, or x for [-x, x]"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Adds a shift drawn from its own range to each colour channel, saturated to 0..255."};
  return declaration;
}

RGBShift::RGBShift(const Json& keywords) : Transform(declaration(), keywords) {
  red_ = read_ordered_limit("r_shift_limit");
  green_ = read_ordered_limit("g_shift_limit");
  blue_ = read_ordered_limit("b_shift_limit");
}

cv::Mat RGBShift::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  // One shift per channel per call, shared by every pixel. The array indices 0, 1 and 2 pair with
  // red, green and blue.
  const double shifts[3] = {draw_uniform(red_), draw_uniform(green_), draw_uniform(blue_)};
  // The table maps each channel value v to v plus that channel's shift. A red shift of 12.3 sends
  // 250 to 262.3, which saturates to 255. Pixels do not move, so the boxes are left untouched.
  return map_values(image,
                    channel_value_table(3, [&shifts](int c, int v) { return v + shifts[c]; }));
}

}  // namespace orvane_data_processing::augment_transforms
