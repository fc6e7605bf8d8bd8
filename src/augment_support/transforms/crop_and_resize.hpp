#pragma once
// Steps the cropping, padding and resizing transforms share: their common
// parameters, and cutting, padding and resizing an image with its boxes
// following. Boxes are moved exactly; the composing step clips them to the
// new image and drops those left without area.

#include <opencv2/core.hpp>
#include <string_view>
#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

// Amounts added on each side; negative amounts are not allowed.
struct Padding {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
};

// How an image too small for a crop is padded first.
struct PadSettings {
  bool pad_if_needed = false;
  int border_mode = cv::BORDER_CONSTANT;
  cv::Scalar fill;
};

// Declared parameters: pad_if_needed, border_mode, fill, fill_mask (in
// that order) for crops that may pad; interpolation and mask_interpolation
// for transforms that resize.
std::vector<ParamSpec> crop_padding_params();
std::vector<ParamSpec> interpolation_params();
// `first`, then `rest`, then `p` with the given default: one declaration's
// parameter list from the shared groups above.
std::vector<ParamSpec> params_of(std::vector<ParamSpec> first,
                                 std::initializer_list<std::vector<ParamSpec>> rest,
                                 double p_default);

// A required side length: an integer from 1 to 65535 (the longest side a
// JPEG holds). Missing (null) is a TypeError naming the transform.
int read_side(const Transform& transform, std::string_view name);
// One side length or a non-empty list of them to draw from.
std::vector<int> read_side_choices(const Transform& transform, std::string_view name);
// The crop size from the parameters `height` and `width`.
cv::Size read_crop_size(const Transform& transform);
PadSettings read_pad_settings(const Transform& transform);
// The parameter `interpolation` (and `mask_interpolation` checked).
int read_resize_interpolation(const Transform& transform);

// The area as a new image; boxes move by its corner.
cv::Mat cut(const cv::Mat& image, const cv::Rect& area, std::vector<Box>& boxes);
// The area resized to `size` (no copy of the area on the way).
cv::Mat cut_and_resize(const cv::Mat& image, const cv::Rect& area, const cv::Size& size,
                       int interpolation, std::vector<Box>& boxes);
// Moves every box by (dx, dy).
void shift_boxes(std::vector<Box>& boxes, double dx, double dy);
// The image with borders added; boxes move by the left and top amounts.
// Padding and resizing refuse (ValueError) to make a side longer than 65535.
cv::Mat pad(const cv::Mat& image, const Padding& padding, int border_mode, const cv::Scalar& fill,
            std::vector<Box>& boxes);
// The image resized to `size`; boxes scale with each axis.
cv::Mat resize(const cv::Mat& image, const cv::Size& size, int interpolation,
               std::vector<Box>& boxes);

// A crop of `crop` at a random place inside `frame` (which must hold it).
cv::Rect random_placement(const cv::Size& frame, const cv::Size& crop);
// An image at least `crop` in size: padded evenly on both sides when the
// settings allow, else a ValueError naming the transform and both sizes.
cv::Mat fit_for_crop(const cv::Mat& image, const cv::Size& crop, const PadSettings& settings,
                     std::string_view transform, std::vector<Box>& boxes);
// The box shrunk about its centre by `rate` (0 to 1) of its width and
// height: 0 keeps it, 1 leaves its centre point.
Box eroded(const Box& box, double rate);
// A random area that holds every box (eroded by `rate` as a whole), drawn
// by moving each side of their union towards the image edge. Without boxes,
// an area of the image's aspect whose height is drawn from (1 - rate) to 1
// of the image's. The image is at least 1 x 1.
cv::Rect draw_box_safe_area(const cv::Size& image, const std::vector<Box>& boxes, double rate);
// A number from 0 to 1 under `name`; ValueError otherwise.
double read_share(const Transform& transform, std::string_view name);

// The image size scaled by `scale`, each side rounded and at least 1.
cv::Size scaled_size(const cv::Size& size, double scale);

}  // namespace orvane_data_processing::augment_transforms
