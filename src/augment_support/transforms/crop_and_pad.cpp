/*
 * Reads per-side crop or pad amounts, as pixels or as shares of the side, when the transform is
 * built. Each apply draws one amount per side and limits the crops so at least one pixel survives
 * on each axis. It then crops by taking a view, pads the result, and resizes back to the input
 * size when keep_size is set. Boxes are shifted by the crop corner and then by the padding, so
 * they keep covering the same content.
 */
#include "augment_support/transforms/crop_and_pad.hpp"

#include <algorithm>
#include <cmath>

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warp_settings.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// The order matches the four-value form of px and percent, and indexes both sides_ and the drawn
// amounts.
enum Side { kTop, kRight, kBottom, kLeft };

// One amount (a number) or a range [low, high] for a side.
Range read_amount(const Json& value, std::string_view name, bool in_pixels) {
  if (value.is_array()) {
    Range range = read_pair(value, name);
    // In pixel mode the results of read_int are discarded; the calls are there to reject range
    // ends that read_int does not accept.
    if (in_pixels) {
      read_int(value[0], name);
      read_int(value[1], name);
    }
    require_ordered(range, name);
    return range;
  }
  // A single number becomes a range with equal ends, so every draw from it yields that number.
  const double amount =
      in_pixels ? static_cast<double>(read_int(value, name)) : read_number(value, name);
  return {amount, amount};
}

void require_amounts(const std::array<Range, 4>& sides, bool in_pixels, const Json& given) {
  for (const Range& range : sides) {
    // Pixel amounts stay within plus or minus 65535. A share must stay above -1, since -1 would
    // crop the whole side, and a pad share may reach 100 times the side.
    const bool ok = in_pixels ? range.low >= -65535 && range.high <= 65535
                              : range.low > -1 && range.high <= 100;
    if (!ok) {
      throw ValueError(std::string("CropAndPad: ") + (in_pixels ? "px" : "percent") +
                       " amounts out of range: " + to_text(given) +
                       (in_pixels ? "" : " (a share must stay above -1)"));
    }
  }
}

// Crops that would leave nothing keep one pixel, shared in proportion.
void keep_one_pixel(int& before, int& after, int length) {
  const int cut_before = std::max(0, -before), cut_after = std::max(0, -after);
  // Nothing changes unless the two crops together remove the whole length or more; a padding side
  // counts as zero cut.
  if (cut_before + cut_after < length) return;
  const int allowed = length - 1;
  // Worked example: length 10, before -8, after -6 gives cuts of 8 and 6 and allowed 9. Then
  // new_before = 8*9/14 = 5, so before becomes -5 and after -4, which leaves 1 pixel.
  const int new_before = cut_before * allowed / (cut_before + cut_after);
  // A padding side is left alone and only a cropping side takes a share; if before pads, after
  // becomes -(length - 1).
  if (before < 0) before = -new_before;
  if (after < 0) after = -(allowed - new_before);
}

}  // namespace

const Declaration& CropAndPad::declaration() {
  static const Declaration declaration{
      "CropAndPad",
      params_of(
          {{"px", ParamKind::Any, nullptr,
            "pixels per side (negative crops): a number, a range [low, high], or four of either "
            "for top, right, bottom, left"},
           {"percent", ParamKind::Any, nullptr, "the same as shares of the side, in place of px"},
           border_mode_param(),
           fill_param(),
           fill_mask_param(),
           {"keep_size", ParamKind::Boolean, true, "resize the result back to the input size"},
           {"sample_independently", ParamKind::Boolean, true,
            "draw each side from a single range on its own (else one draw for all)"}},
          {interpolation_params()}, 1.0),
      "Crops (negative amounts) or pads (positive) each side, then resizes back if asked."};
  return declaration;
}

CropAndPad::CropAndPad(const Json& keywords) : Transform(declaration(), keywords) {
  const Json& px = param("px");
  const Json& percent = param("percent");
  // One of the two must be given: neither is a TypeError, and both is a ValueError.
  if (px.is_null() && percent.is_null()) {
    throw TypeError("CropAndPad() missing required argument: 'px' or 'percent'");
  }
  if (!px.is_null() && !percent.is_null()) {
    throw ValueError("CropAndPad: give px or percent, not both");
  }
  in_pixels_ = !px.is_null();
  const Json& given = in_pixels_ ? px : percent;
  const char* name = in_pixels_ ? "px" : "percent";
  // Four entries give one number or range per side, and two entries give a single range for every
  // side, handled by the else branch. Any other list length is refused.
  if (given.is_array() && given.size() == 4) {
    for (int side = 0; side < 4; ++side) sides_[side] = read_amount(given[side], name, in_pixels_);
  } else if (given.is_array() && given.size() != 2) {
    throw ValueError(std::string("CropAndPad: ") + name +
                     " must be a number, [low, high] or four of either, got " + to_text(given));
  } else {
    sides_.fill(read_amount(given, name, in_pixels_));
    // one_draw_ matters only for a shared range: a single number already gives every side the same
    // amount, and four per-side values ignore sample_independently.
    one_draw_ = given.is_array() && !param("sample_independently").get<bool>();
  }
  require_amounts(sides_, in_pixels_, given);
  warp_ = read_warp_settings(params());
  keep_size_ = param("keep_size").get<bool>();
}

std::array<int, 4> CropAndPad::draw_amounts(const cv::Size& image) const {
  // With one_draw_ set, the sides after the first copy the top's draw instead of drawing again.
  std::array<double, 4> drawn{};
  for (int side = 0; side < 4; ++side) {
    const Range& range = sides_[side];
    drawn[side] = (one_draw_ && side > 0) ? drawn[0]
                  : in_pixels_ ? static_cast<double>(draw_int(static_cast<long long>(range.low),
                                                              static_cast<long long>(range.high)))
                               : draw_uniform(range);
  }
  std::array<int, 4> amounts{};
  for (int side = 0; side < 4; ++side) {
    const int length = side == kTop || side == kBottom ? image.height : image.width;
    // Shares scale by each side's own length: 0.1 on a 480-tall image gives lround(48.0) = 48 rows
    // for top and bottom.
    amounts[side] = static_cast<int>(in_pixels_ ? drawn[side] : std::lround(drawn[side] * length));
  }
  // Top and bottom share the height and left and right share the width, so each pair is limited
  // together.
  keep_one_pixel(amounts[kTop], amounts[kBottom], image.height);
  keep_one_pixel(amounts[kLeft], amounts[kRight], image.width);
  return amounts;
}

cv::Mat CropAndPad::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const std::array<int, 4> amounts = draw_amounts(image.size());
  const auto cropped = [](int amount) { return std::max(0, -amount); };
  const auto padded = [](int amount) { return std::max(0, amount); };
  // Only negative (crop) amounts shrink the kept rectangle, and keep_one_pixel ensures its width
  // and height are at least 1.
  const cv::Rect kept(cropped(amounts[kLeft]), cropped(amounts[kTop]),
                      image.cols - cropped(amounts[kLeft]) - cropped(amounts[kRight]),
                      image.rows - cropped(amounts[kTop]) - cropped(amounts[kBottom]));
  cv::Mat out = image(kept);  // a view until padding or resizing copies it
  // Boxes move by minus the crop corner so they refer to the view's pixels.
  shift_boxes(boxes, -kept.x, -kept.y);
  const Padding padding{padded(amounts[kTop]), padded(amounts[kBottom]), padded(amounts[kLeft]),
                        padded(amounts[kRight])};
  const bool pads = padding.top + padding.bottom + padding.left + padding.right > 0;
  if (pads) out = pad(out, padding, warp_.border_mode, warp_.fill, boxes);
  // Resizing back also scales the boxes. It is skipped when the size already matches, for example
  // when equal crop and pad amounts fall on opposite sides.
  if (keep_size_ && out.size() != image.size()) {
    return resize(out, image.size(), warp_.interpolation, boxes);
  }
  // Without padding, out is still a view into the input and is cloned; pad has already returned a
  // new image.
  return pads ? out : out.clone();
}

}  // namespace orvane_data_processing::augment_transforms
