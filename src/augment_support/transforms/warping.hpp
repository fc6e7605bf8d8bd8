#pragma once
// Moving images and their boxes through warps. Boxes live on pixel edges
// (pixel i spans [i, i + 1]) and so do the matrices here; OpenCV's warps and
// remap tables work on pixel centres. These helpers convert between the two,
// so every geometric transform moves its boxes the same way.

#include <opencv2/core.hpp>
#include <vector>

#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

// Leaves the box without area, which the composing step takes as dropped.
void drop_box(Box& box);

// The whole pixels a box touches (not clipped to any frame).
cv::Rect touched_pixels(const Box& box);

// Points on the outline a box stands for: its four corners or 72 points of
// the inscribed ellipse.
std::vector<cv::Point2d> box_outline(const Box& box, BoxOutline outline);

// The box enclosing `points`.
Box enclosing_box(const std::vector<cv::Point2d>& points);

// Moves each box through `matrix` (edge coordinates, source to output; affine
// or a homography): the box becomes the bounds of its moved outline.
void move_boxes(const cv::Matx33d& matrix, BoxOutline outline, std::vector<Box>& boxes);

// The bounds of `box` after `matrix`: where a warped frame or region ends up.
Box warped_bounds(const cv::Matx33d& matrix, const Box& box);

// Rotation by `degrees` counter-clockwise (as shown on screen) and scaling by
// `scale` about `centre`; the matrix of cv::getRotationMatrix2D.
cv::Matx33d rotation_about(cv::Point2d centre, double degrees, double scale = 1.0);

// `matrix` (edge coordinates) as a map of pixel centres, the form OpenCV takes.
cv::Matx33d on_pixel_centres(const cv::Matx33d& matrix);

// Warps `image` through `matrix` (edge coordinates, source to output; affine
// when its last row is 0 0 1, else a homography) into an image of `size`, and
// moves the boxes with it.
cv::Mat warp_with_boxes(const cv::Mat& image, const cv::Matx33d& matrix, cv::Size size,
                        const WarpSettings& settings, BoxOutline outline, std::vector<Box>& boxes);

// Moves each box through a remap table: `map` (CV_32FC2, the output's size)
// holds for every output pixel the source position it is read from, as
// cv::remap takes it. A box becomes the bounds of the output pixels whose
// source lies inside it; `reach` bounds how far any pixel moves, so only that
// neighbourhood of each box is searched. A box that no pixel comes from is
// dropped.
void move_boxes_through_map(const cv::Mat& map, double reach, std::vector<Box>& boxes);

}  // namespace orvane_data_processing::augment_transforms
