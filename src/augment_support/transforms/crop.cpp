/*
 * Checks a fixed region when the transform is built, and at apply time cuts that region out and
 * moves the boxes by its corner. Each corner value is checked on its own before the region is
 * formed, and the padding settings are read once in the constructor. If the region runs past the
 * right or bottom edge, pad_if_needed decides between refusing the image and padding only those
 * sides first.
 */
#include "augment_support/transforms/crop.hpp"

#include <algorithm>

#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

int read_corner(const Transform& transform, const char* name) {
  const long long value = read_int(transform.param(name), name);
  // Limiting each corner to 0..65535 keeps the int cast exact and keeps x_max - x_min a valid
  // width.
  if (value < 0 || value > 65535) {
    throw ValueError("Crop: " + std::string(name) + " must lie between 0 and 65535, got " +
                     std::to_string(value));
  }
  return static_cast<int>(value);
}

}  // namespace

const Declaration& Crop::declaration() {
  static const Declaration declaration{
      "Crop",
      params_of(
          {{"x_min", ParamKind::Any, 0, "left edge of the region in pixels"},
           {"y_min", ParamKind::Any, 0, "top edge of the region in pixels"},
           {"x_max", ParamKind::Any, 1024, "right edge of the region in pixels (exclusive)"},
           {"y_max", ParamKind::Any, 1024, "bottom edge of the region in pixels (exclusive)"}},
          {crop_padding_params()}, 1.0),
      "Cuts the region [x_min, x_max) x [y_min, y_max) out of the image."};
  return declaration;
}

Crop::Crop(const Json& keywords) : Transform(declaration(), keywords) {
  const int x_min = read_corner(*this, "x_min"), y_min = read_corner(*this, "y_min");
  const int x_max = read_corner(*this, "x_max"), y_max = read_corner(*this, "y_max");
  // Equal edges would give an empty region, so the upper bound must exceed the lower bound on both
  // axes.
  if (x_max <= x_min || y_max <= y_min) {
    throw ValueError("Crop: the region needs x_min < x_max and y_min < y_max, got x " +
                     std::to_string(x_min) + " to " + std::to_string(x_max) + ", y " +
                     std::to_string(y_min) + " to " + std::to_string(y_max));
  }
  area_ = cv::Rect(x_min, y_min, x_max - x_min, y_max - y_min);
  padding_ = read_pad_settings(*this);
}

cv::Mat Crop::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  // Overshoot past the image: a region ending at x 1024 on a 1000-wide image gives missing_cols
  // 24, and a region inside the image gives 0.
  const int missing_cols = std::max(0, area_.br().x - image.cols);
  const int missing_rows = std::max(0, area_.br().y - image.rows);
  if (missing_cols == 0 && missing_rows == 0) return cut(image, area_, boxes);
  if (!padding_.pad_if_needed) {
    throw ValueError("Crop: the region up to x " + std::to_string(area_.br().x) + ", y " +
                     std::to_string(area_.br().y) + " is larger than the image " +
                     std::to_string(image.rows) + "x" + std::to_string(image.cols) +
                     " (pad_if_needed pads it)");
  }
  // Pad where the region overshoots, so its pixels keep their coordinates.
  const cv::Mat padded = pad(image, Padding{0, missing_rows, 0, missing_cols}, padding_.border_mode,
                             padding_.fill, boxes);
  return cut(padded, area_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
