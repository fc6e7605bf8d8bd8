/*
 * Reads fixed border widths from the padding parameter and applies them through the shared pad
 * helper. The helper also receives the boxes, along with the border mode and fill from the warp
 * settings. Amounts are checked per side when the transform is built, so apply only checks the
 * image.
 */
#include "augment_support/transforms/pad.hpp"

#include "augment_support/transforms/warp_settings.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// One amount for every side, [x, y] (left and right, top and bottom) or
// [left, top, right, bottom].
Padding read_padding(const Json& value) {
  const auto amount = [](const Json& item) {
    const long long pixels = read_int(item, "padding");
    // Each side is capped at 65535 before the narrowing cast to int.
    if (pixels < 0 || pixels > 65535) {
      throw ValueError("padding must be 0 to 65535 pixels per side, got " + to_text(item));
    }
    return static_cast<int>(pixels);
  };
  if (!value.is_array()) {
    const int all = amount(value);
    return {all, all, all, all};
  }
  if (value.size() == 2) {
    const int x = amount(value[0]), y = amount(value[1]);
    // Padding fields run top, bottom, left, right: [x, y] = [3, 5] gives top 5, bottom 5, left 3,
    // right 3.
    return {y, y, x, x};
  }
  // The list order left, top, right, bottom is rearranged into that field order.
  if (value.size() == 4)
    return {amount(value[1]), amount(value[3]), amount(value[0]), amount(value[2])};
  throw ValueError("padding must be one number, [x, y] or [left, top, right, bottom], got " +
                   to_text(value));
}

}  // namespace

const Declaration& Pad::declaration() {
  static const Declaration declaration{
      "Pad",
      {{"padding", ParamKind::Any, 0,
        "pixels added: one number, [x, y] or [left, top, right, bottom]"},
       fill_param(),
       fill_mask_param(),
       border_mode_param(),
       probability_param(1.0)},
      "Adds the given borders around the image."};
  return declaration;
}

Pad::Pad(const Json& keywords) : Transform(declaration(), keywords) {
  padding_ = read_padding(param("padding"));
  warp_ = read_warp_settings(params());
}

cv::Mat Pad::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  return pad(image, padding_, warp_.border_mode, warp_.fill, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
