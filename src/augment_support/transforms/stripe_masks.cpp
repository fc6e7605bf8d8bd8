/*
 * Draws a random count of full-length stripes across one axis and hands them to the hole fill,
 * which paints them on a copy of the image. The constructor checks the width and count parameters
 * once. apply then draws the count, and for each stripe a width and a start, so stripes may
 * overlap. The parameter names listed by params are the ones the constructor reads back, so the
 * two must be kept in step.
 */
#include "augment_support/transforms/stripe_masks.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warp_settings.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

StripeMasks::StripeMasks(const Json& params, std::string_view width_param, Axis axis)
    : axis_(axis) {
  widest_ = read_int(params.at(std::string(width_param)), width_param);
  if (widest_ < 0) throw ValueError(std::string(width_param) + " must be 0 or more");
  count_low_ = read_int(params.at("num_masks_min"), "num_masks_min");
  count_high_ = read_int(params.at("num_masks_max"), "num_masks_max");
  // The two counts are the bounds of one draw_int call in apply. A zero count is allowed and
  // yields an unchanged copy.
  if (count_low_ < 0 || count_low_ > count_high_) {
    throw ValueError("num_masks_min and num_masks_max must satisfy 0 <= min <= max, got " +
                     std::to_string(count_low_) + " and " + std::to_string(count_high_));
  }
  fill_ = HoleFill::read(params.at("fill"), "fill");
}

std::vector<ParamSpec> StripeMasks::params(std::string_view width_param, long long widest,
                                           std::string_view width_doc) {
  return {{std::string(width_param), ParamKind::Integer, widest, std::string(width_doc)},
          {"num_masks_min", ParamKind::Integer, 1, "least number of stripes"},
          {"num_masks_max", ParamKind::Integer, 1, "largest number of stripes"},
          hole_fill_param(),
          probability_param()};
}

cv::Mat StripeMasks::apply(const cv::Mat& image) const {
  const bool columns = axis_ == Axis::Columns;
  const int length = columns ? image.cols : image.rows;
  const long long count = draw_int(count_low_, count_high_);
  std::vector<cv::Rect> stripes;
  for (long long i = 0; i < count; ++i) {
    // The width is capped at the image length: with widest_ 40 on a 30-column image the width is
    // drawn between 0 and 30. The start is then drawn from 0 to length minus width, so the stripe
    // stays inside the image.
    const int width = static_cast<int>(draw_int(0, std::min<long long>(widest_, length)));
    const int start = static_cast<int>(draw_int(0, length - width));
    // The start is drawn even when the width is zero, so every stripe takes the same number of
    // draws whether or not it is kept.
    if (width == 0) continue;
    stripes.push_back(columns ? cv::Rect(start, 0, width, image.rows)
                              : cv::Rect(0, start, image.cols, width));
  }
  cv::Mat out = image.clone();
  fill_.fill(out, stripes);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
