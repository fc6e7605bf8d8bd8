/*
 * Fills a regular grid of rectangular holes on a clone of the image. The unit size comes from a
 * drawn range, from a count of holes, or otherwise from a tenth of each side. Each hole's side is
 * ratio_ of its unit. The grid starts at a random or given offset, and all holes go to HoleFill
 * together.
 */
#include "augment_support/transforms/grid_dropout.hpp"

#include <algorithm>
#include <tuple>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warp_settings.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// Without a unit size or a hole count, the grid has this many units along
// each side.
constexpr int kDefaultUnits = 10;

}  // namespace

const Declaration& GridDropout::declaration() {
  static const Declaration declaration{
      "GridDropout",
      {{"ratio", ParamKind::Double, 0.5, "side of a hole as a share of its unit, (0, 1]"},
       {"unit_size_range", ParamKind::Any, nullptr,
        "range of the unit's side in pixels (2 or more), drawn per call"},
       {"holes_number_xy", ParamKind::Any, nullptr, "units across and down the image"},
       {"shift_xy", ParamKind::Any, Json::array({0, 0}),
        "offset of the grid in pixels, when not random"},
       {"random_offset", ParamKind::Boolean, true, "offset the grid by a random amount"},
       hole_fill_param(),
       hole_fill_mask_param(),
       probability_param()},
      "Fills a regular grid of rectangular holes."};
  return declaration;
}

GridDropout::GridDropout(const Json& keywords) : Transform(declaration(), keywords) {
  ratio_ = param("ratio").get<double>();
  require_within(ratio_, 0, 1, "ratio");
  // require_within lets 0 through, but a hole needs some size.
  if (ratio_ == 0) throw ValueError("ratio must lie in (0, 1]");
  const Json& units = param("unit_size_range");
  const Json& holes = param("holes_number_xy");
  // The two ways of sizing units cannot be combined.
  if (!units.is_null() && !holes.is_null()) {
    throw ValueError("give unit_size_range or holes_number_xy, not both");
  }
  unit_range_given_ = !units.is_null();
  if (unit_range_given_) {
    // Units of at least 2 pixels.
    std::tie(unit_low_, unit_high_) = read_count_range(units, "unit_size_range", 2);
  }
  holes_number_given_ = !holes.is_null();
  if (holes_number_given_)
    std::tie(holes_x_, holes_y_) = read_grid(holes, "holes_number_xy", 10000);
  const Json& shift = param("shift_xy");
  if (!shift.is_array() || shift.size() != 2) {
    throw_argument_type_error("shift_xy", "a list of two integers", shift);
  }
  shift_x_ = read_int(shift[0], "shift_xy");
  shift_y_ = read_int(shift[1], "shift_xy");
  // A negative shift is rejected before it can be capped in apply.
  if (shift_x_ < 0 || shift_y_ < 0)
    throw ValueError("shift_xy must be 0 or more, got " + to_text(shift));
  random_offset_ = param("random_offset").get<bool>();
  fill_ = HoleFill::read(param("fill"), "fill");
  check_fill_mask(param("fill_mask"));
}

cv::Mat GridDropout::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  // Example: 640x480 gives default units of 64x48; a minimum of 2 applies on small images.
  int unit_x = std::max(2, image.cols / kDefaultUnits),
      unit_y = std::max(2, image.rows / kDefaultUnits);
  if (unit_range_given_) {
    // A drawn unit is square.
    unit_x = unit_y = static_cast<int>(draw_int(unit_low_, unit_high_));
  } else if (holes_number_given_) {
    unit_x = std::max(1, image.cols / holes_x_);
    unit_y = std::max(1, image.rows / holes_y_);
  }
  // Capping the unit at the image size keeps unit - hole from going negative in the offset draws
  // below.
  unit_x = std::min(unit_x, image.cols);
  unit_y = std::min(unit_y, image.rows);
  // The product is truncated toward zero and kept at least 1. Example: unit 64 with ratio 0.5
  // gives 32.
  const int hole_x = std::max(1, static_cast<int>(unit_x * ratio_));
  const int hole_y = std::max(1, static_cast<int>(unit_y * ratio_));
  // The offset stays within unit - hole, so the first hole starts inside its first unit; a given
  // shift is capped to that bound.
  const int offset_x =
      static_cast<int>(random_offset_ ? draw_int(0, unit_x - hole_x)
                                      : std::min<long long>(shift_x_, unit_x - hole_x));
  const int offset_y =
      static_cast<int>(random_offset_ ? draw_int(0, unit_y - hole_y)
                                      : std::min<long long>(shift_y_, unit_y - hole_y));
  std::vector<cv::Rect> holes;
  // Holes repeat every unit from the offset until they pass the image edge, so the last row and
  // column of holes may reach past it.
  for (int y = offset_y; y < image.rows; y += unit_y) {
    for (int x = offset_x; x < image.cols; x += unit_x) holes.emplace_back(x, y, hole_x, hole_y);
  }
  cv::Mat out = image.clone();
  fill_.fill(out, holes);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
