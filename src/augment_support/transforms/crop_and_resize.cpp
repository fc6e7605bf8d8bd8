/*
 * Helpers that the crop, pad and resize transforms build on. Parameter groups and readers check
 * sizes against the 65535 side limit, and the image operations move or scale the boxes in the same
 * step as the pixels. Cut, pad and resize each return a new image while editing the box vector in
 * place, so callers chain them and pass the same vector through. The random-area helpers use the
 * shared draw functions both for placement and for an area that keeps every box.
 */
#include "augment_support/transforms/crop_and_resize.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warp_settings.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_transforms {

namespace {

// Every image leaves as a JPEG, which holds no side longer than this.
constexpr long long kMaxSide = 65535;

std::string size_text(const cv::Size& size) {
  return std::to_string(size.height) + "x" + std::to_string(size.width);
}

// Callers pass sums already widened to long long, so an oversized result cannot hide behind an int
// overflow.
void require_storable(long long cols, long long rows) {
  if (cols > kMaxSide || rows > kMaxSide) {
    throw odp::ValueError("the transformed image would be " + std::to_string(rows) + "x" +
                          std::to_string(cols) + ", beyond the " + std::to_string(kMaxSide) +
                          " pixels a JPEG side holds");
  }
}

int side_value(const Json& value, const std::string& transform, std::string_view name) {
  const long long side = read_int(value, name);
  // The range is checked before the int cast, so values beyond int are rejected rather than
  // truncated.
  if (side < 1 || side > kMaxSide) {
    throw odp::ValueError(transform + ": " + std::string(name) + " must be 1 to " +
                          std::to_string(kMaxSide) + " pixels, got " + odp::to_text(value));
  }
  return static_cast<int>(side);
}

}  // namespace

std::vector<ParamSpec> crop_padding_params() {
  return {{"pad_if_needed", ParamKind::Boolean, false,
           "pad an image smaller than the crop instead of refusing it"},
          border_mode_param(),
          fill_param(),
          fill_mask_param()};
}

std::vector<ParamSpec> interpolation_params() {
  return {interpolation_param(), mask_interpolation_param()};
}

std::vector<ParamSpec> params_of(std::vector<ParamSpec> first,
                                 std::initializer_list<std::vector<ParamSpec>> rest,
                                 double p_default) {
  // first is taken by value and extended in place, so the caller's list is not modified.
  for (const auto& group : rest) first.insert(first.end(), group.begin(), group.end());
  first.push_back(probability_param(p_default));
  return first;
}

int read_side(const Transform& transform, std::string_view name) {
  const Json& value = transform.param(name);
  if (value.is_null()) {
    throw odp::TypeError(transform.class_name() + "() missing required argument: '" +
                         std::string(name) + "'");
  }
  return side_value(value, transform.class_name(), name);
}

std::vector<int> read_side_choices(const Transform& transform, std::string_view name) {
  const Json& value = transform.param(name);
  // A single value becomes a one-element list, and null goes to read_side, which raises its
  // missing-argument TypeError.
  if (!value.is_array()) return {read_side(transform, name)};
  if (value.empty()) {
    throw odp::ValueError(transform.class_name() + ": " + std::string(name) +
                          " must not be an empty list");
  }
  std::vector<int> sides;
  for (const Json& item : value) sides.push_back(side_value(item, transform.class_name(), name));
  return sides;
}

cv::Size read_crop_size(const Transform& transform) {
  const int height = read_side(transform, "height");
  // Height is read first, so a missing height is reported before a missing width; cv::Size takes
  // width, then height.
  return {read_side(transform, "width"), height};
}

PadSettings read_pad_settings(const Transform& transform) {
  // Border mode and fill come from the same reader the warping transforms use.
  const WarpSettings warp = read_warp_settings(transform.params());
  return {transform.param("pad_if_needed").get<bool>(), warp.border_mode, warp.fill};
}

int read_resize_interpolation(const Transform& transform) {
  return read_warp_settings(transform.params()).interpolation;
}

void shift_boxes(std::vector<Box>& boxes, double dx, double dy) {
  for (Box& box : boxes) box = {box.x_min + dx, box.y_min + dy, box.x_max + dx, box.y_max + dy};
}

cv::Mat cut(const cv::Mat& image, const cv::Rect& area, std::vector<Box>& boxes) {
  // Boxes shift by minus the corner: a box at x 120 cut at area.x 100 ends up at x 20. The clone
  // detaches the result from the source.
  shift_boxes(boxes, -area.x, -area.y);
  return image(area).clone();
}

cv::Mat cut_and_resize(const cv::Mat& image, const cv::Rect& area, const cv::Size& size,
                       int interpolation, std::vector<Box>& boxes) {
  const cv::Mat region = image(area);  // a view: resizing reads it in place
  shift_boxes(boxes, -area.x, -area.y);
  return resize(region, size, interpolation, boxes);
}

cv::Mat pad(const cv::Mat& image, const Padding& padding, int border_mode, const cv::Scalar& fill,
            std::vector<Box>& boxes) {
  // Adding to 0LL widens the sums to long long, so int columns plus padding cannot overflow before
  // the check.
  require_storable(0LL + image.cols + padding.left + padding.right,
                   0LL + image.rows + padding.top + padding.bottom);
  // Only left and top move the origin; bottom and right add pixels after the content.
  shift_boxes(boxes, padding.left, padding.top);
  cv::Mat out;
  cv::copyMakeBorder(image, out, padding.top, padding.bottom, padding.left, padding.right,
                     border_mode, fill);
  return out;
}

cv::Mat resize(const cv::Mat& image, const cv::Size& size, int interpolation,
               std::vector<Box>& boxes) {
  require_storable(size.width, size.height);
  // Each axis has its own factor: a 200-wide image resized to 100 gives sx 0.5, which halves every
  // box's x coordinates.
  const double sx = static_cast<double>(size.width) / image.cols;
  const double sy = static_cast<double>(size.height) / image.rows;
  for (Box& box : boxes) {
    box.x_min *= sx;
    box.x_max *= sx;
    box.y_min *= sy;
    box.y_max *= sy;
  }
  cv::Mat out;
  cv::resize(image, out, size, 0, 0, interpolation);
  return out;
}

cv::Rect random_placement(const cv::Size& frame, const cv::Size& crop) {
  // The offset ranges over the leftover room, from 0 up to the frame size minus the crop size.
  const auto x = static_cast<int>(draw_int(0, frame.width - crop.width));
  const auto y = static_cast<int>(draw_int(0, frame.height - crop.height));
  return {x, y, crop.width, crop.height};
}

cv::Mat fit_for_crop(const cv::Mat& image, const cv::Size& crop, const PadSettings& settings,
                     std::string_view transform, std::vector<Box>& boxes) {
  // An image already large enough is returned as is, without a copy, so the result may share data
  // with the input.
  if (crop.width <= image.cols && crop.height <= image.rows) return image;
  if (!settings.pad_if_needed) {
    throw odp::ValueError(std::string(transform) + ": the crop " + size_text(crop) +
                          " is larger than the image " + size_text(image.size()) +
                          " (pad_if_needed pads it first)");
  }
  const int extra_rows = std::max(0, crop.height - image.rows);
  const int extra_cols = std::max(0, crop.width - image.cols);
  // The odd extra row or column goes to the bottom or right: 5 extra rows pad 2 on top and 3
  // below.
  const Padding padding{extra_rows / 2, extra_rows - extra_rows / 2, extra_cols / 2,
                        extra_cols - extra_cols / 2};
  return pad(image, padding, settings.border_mode, settings.fill, boxes);
}

Box eroded(const Box& box, double rate) {
  const double dx = (box.x_max - box.x_min) * rate / 2, dy = (box.y_max - box.y_min) * rate / 2;
  return {box.x_min + dx, box.y_min + dy, box.x_max - dx, box.y_max - dy};
}

cv::Rect draw_box_safe_area(const cv::Size& image, const std::vector<Box>& boxes, double rate) {
  if (boxes.empty()) {
    // Without boxes, the height is drawn from (1 - rate) of the image height up to its full
    // height, and is at least 1. For example, rate 0.25 on 400 rows gives 300 to 400, and the
    // width then follows the aspect ratio, clamped to 1..width.
    const auto least = static_cast<long long>(image.height * (1.0 - rate));
    const int h = static_cast<int>(draw_int(std::max(1LL, least), image.height));
    const int w = std::clamp(
        static_cast<int>(std::lround(static_cast<double>(h) * image.width / image.height)), 1,
        image.width);
    return random_placement(image, {w, h});
  }
  // The union starts as the first box and grows to cover each of the others.
  Box all = boxes.front();
  for (const Box& box : boxes) {
    all = {std::min(all.x_min, box.x_min), std::min(all.y_min, box.y_min),
           std::max(all.x_max, box.x_max), std::max(all.y_max, box.y_max)};
  }
  all = eroded(all, rate);
  // Each side of the area lies between the union's side and the image edge.
  const auto span = [](double low, double high, int length) {
    // The union's sides are clamped to the image and high is kept at or above low, so a union
    // lying partly outside the image still gives a valid span.
    low = std::clamp(low, 0.0, static_cast<double>(length));
    high = std::clamp(high, low, static_cast<double>(length));
    // start is drawn from [0, low] and end from [high, length]. start is capped at length - 1 and
    // end is kept at least start + 1, so the area is never empty.
    const int start = std::min(static_cast<int>(std::floor(draw_uniform({0.0, low}))), length - 1);
    const int end = static_cast<int>(std::ceil(draw_uniform({high, static_cast<double>(length)})));
    return std::pair{start, std::clamp(end, start + 1, length)};
  };
  const auto [x0, x1] = span(all.x_min, all.x_max, image.width);
  const auto [y0, y1] = span(all.y_min, all.y_max, image.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

double read_share(const Transform& transform, std::string_view name) {
  const double share = read_number(transform.param(name), name);
  require_within(share, 0, 1, name);
  return share;
}

cv::Size scaled_size(const cv::Size& size, double scale) {
  // Past the largest storable side the exact figure no longer matters.
  const auto side = [scale](int length) {
    // std::round rounds halves away from zero, so 101 at scale 0.5 gives 51. The cap, one past the
    // limit, keeps the int cast from overflowing while the side still exceeds what can be stored.
    const double scaled = std::min(std::round(length * scale), kMaxSide + 1.0);
    // A scale near zero still gives a side of 1.
    return std::max(1, static_cast<int>(scaled));
  };
  return {side(size.width), side(size.height)};
}

}  // namespace orvane_data_processing::augment_transforms
