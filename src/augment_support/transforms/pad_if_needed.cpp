/*
 * Pads an image so each side reaches a minimum length or a multiple of a divisor, then places the
 * image within the added space. For each axis, the constructor takes exactly one of a minimum and
 * a divisor, and it maps the position text to an enum. apply computes the missing rows and columns
 * and splits each between the leading and trailing sides by position. It then passes the four
 * widths, border mode, fill and boxes to the shared pad helper.
 */
#include "augment_support/transforms/pad_if_needed.hpp"

#include <algorithm>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warp_settings.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// Exactly one of a minimum side and a divisor: the value read goes into the
// matching output, the other stays 0.
void read_target(const Transform& transform, const char* minimum, const char* divisor,
                 int& minimum_out, int& divisor_out) {
  const bool has_minimum = !transform.param(minimum).is_null();
  const bool has_divisor = !transform.param(divisor).is_null();
  // Both null and both set are refused. The defaults give min_height 1024 and no divisor, so
  // choosing a divisor also needs the minimum passed as null.
  if (has_minimum == has_divisor) {
    throw ValueError(std::string("PadIfNeeded: give exactly one of ") + minimum + " and " +
                     divisor);
  }
  (has_minimum ? minimum_out : divisor_out) = read_side(transform, has_minimum ? minimum : divisor);
}

// The pixels to add on the low side (top or left) out of `total`.
int leading_share(int total, bool at_start, bool at_end, bool random) {
  // The random case is checked first, so the corner flags passed with it are ignored.
  if (random) return static_cast<int>(draw_int(0, total));
  if (at_start) return 0;
  if (at_end) return total;
  // Centre puts the odd pixel on the trailing side: a total of 5 gives 2 leading and 3 trailing.
  return total / 2;
}

}  // namespace

const Declaration& PadIfNeeded::declaration() {
  static const Declaration declaration{
      "PadIfNeeded",
      {{"min_height", ParamKind::Any, 1024, "least height of the result (or null)"},
       {"min_width", ParamKind::Any, 1024, "least width of the result (or null)"},
       {"pad_height_divisor", ParamKind::Any, nullptr,
        "pad the height up to a multiple of this (in place of min_height)"},
       {"pad_width_divisor", ParamKind::Any, nullptr,
        "pad the width up to a multiple of this (in place of min_width)"},
       {"position", ParamKind::Text, "center",
        "where the image sits: center, top_left, top_right, bottom_left, bottom_right or random"},
       border_mode_param(cv::BORDER_REFLECT_101),
       fill_param(),
       fill_mask_param(),
       probability_param(1.0)},
      "Pads the image up to min_height x min_width, or up to multiples of the divisors."};
  return declaration;
}

PadIfNeeded::PadIfNeeded(const Json& keywords) : Transform(declaration(), keywords) {
  read_target(*this, "min_height", "pad_height_divisor", min_height_, height_divisor_);
  read_target(*this, "min_width", "pad_width_divisor", min_width_, width_divisor_);
  const std::string position = param("position").get<std::string>();
  // Position text is looked up in this table; any other text is refused below.
  static const std::pair<const char*, Position> positions[] = {
      {"center", Position::Center},
      {"top_left", Position::TopLeft},
      {"top_right", Position::TopRight},
      {"bottom_left", Position::BottomLeft},
      {"bottom_right", Position::BottomRight},
      {"random", Position::Random}};
  const auto* found = std::find_if(std::begin(positions), std::end(positions),
                                   [&](const auto& entry) { return position == entry.first; });
  if (found == std::end(positions)) {
    throw ValueError(
        "PadIfNeeded: position must be center, top_left, top_right, bottom_left, "
        "bottom_right or random, got '" +
        position + "'");
  }
  position_ = found->second;
  warp_ = read_warp_settings(params());
}

cv::Mat PadIfNeeded::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const auto missing = [](int side, int minimum, int divisor) {
    // A positive minimum is used, otherwise the divisor. Side 100 with minimum 128 adds 28, and a
    // side above the minimum adds 0. Side 100 with divisor 32 adds (32 - 4) % 32 = 28; side 96
    // adds 0 because the outer modulo folds 32 back to 0.
    return minimum > 0 ? std::max(0, minimum - side) : (divisor - side % divisor) % divisor;
  };
  const int rows = missing(image.rows, min_height_, height_divisor_);
  const int cols = missing(image.cols, min_width_, width_divisor_);
  const bool random = position_ == Position::Random;
  // The image at the top leaves all the rows to add below it, and so on.
  const int top = leading_share(
      rows, position_ == Position::TopLeft || position_ == Position::TopRight,
      position_ == Position::BottomLeft || position_ == Position::BottomRight, random);
  // Columns split the same way, with left or right taken from the horizontal half of the position.
  const int left =
      leading_share(cols, position_ == Position::TopLeft || position_ == Position::BottomLeft,
                    position_ == Position::TopRight || position_ == Position::BottomRight, random);
  // Trailing sides take the remainder, so top plus bottom equals rows and left plus right equals
  // cols.
  return pad(image, Padding{top, rows - top, left, cols - left}, warp_.border_mode, warp_.fill,
             boxes);
}

}  // namespace orvane_data_processing::augment_transforms
