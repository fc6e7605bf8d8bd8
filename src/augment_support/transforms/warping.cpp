/*
 * Moves boxes through the warps of the geometric transforms, in pixel-edge coordinates. A box
 * becomes a set of outline points, each point goes through the matrix, and the enclosing box of
 * the results replaces the box. warp_with_boxes converts the matrix to OpenCV's pixel-centre form
 * for the image but moves the boxes with the edge-coordinate matrix. move_boxes_through_map
 * instead searches a remap table for the output pixels whose source lies in each box.
 */
#include "augment_support/transforms/warping.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

namespace orvane_data_processing::augment_transforms {

void drop_box(Box& box) {
  box.x_max = box.x_min;
}

// Example: a box from x 1.2 to 3.7 gives pixels 1 through 3, a rect from 1 with width 3, since the
// bottom-right corner is exclusive.
cv::Rect touched_pixels(const Box& box) {
  return {
      cv::Point(static_cast<int>(std::floor(box.x_min)), static_cast<int>(std::floor(box.y_min))),
      cv::Point(static_cast<int>(std::ceil(box.x_max)), static_cast<int>(std::ceil(box.y_max)))};
}

std::vector<cv::Point2d> box_outline(const Box& box, BoxOutline outline) {
  if (outline == BoxOutline::Corners) {
    return {{box.x_min, box.y_min},
            {box.x_max, box.y_min},
            {box.x_max, box.y_max},
            {box.x_min, box.y_max}};
  }
  // 72 points lie 5 degrees apart. The count is a multiple of 4, so the points at 0, 90, 180 and
  // 270 degrees touch all four sides of the box, and an unmoved ellipse's bounds give back the
  // box.
  constexpr int kPoints = 72;
  const double cx = (box.x_min + box.x_max) / 2, cy = (box.y_min + box.y_max) / 2;
  const double rx = (box.x_max - box.x_min) / 2, ry = (box.y_max - box.y_min) / 2;
  std::vector<cv::Point2d> points;
  points.reserve(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const double t = 2 * std::numbers::pi * i / kPoints;
    points.emplace_back(cx + rx * std::cos(t), cy + ry * std::sin(t));
  }
  return points;
}

Box enclosing_box(const std::vector<cv::Point2d>& points) {
  // Starting from a reversed infinite box lets the first point set all four edges; an empty list
  // would return that infinite box unchanged.
  Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const cv::Point2d& point : points) {
    box.x_min = std::min(box.x_min, point.x);
    box.x_max = std::max(box.x_max, point.x);
    box.y_min = std::min(box.y_min, point.y);
    box.y_max = std::max(box.y_max, point.y);
  }
  return box;
}

void move_boxes(const cv::Matx33d& matrix, BoxOutline outline, std::vector<Box>& boxes) {
  for (Box& box : boxes) {
    std::vector<cv::Point2d> points = box_outline(box, outline);
    for (cv::Point2d& point : points) {
      const cv::Vec3d moved = matrix * cv::Vec3d(point.x, point.y, 1.0);
      // The division by the third coordinate makes this a homography; for an affine matrix that
      // coordinate is 1.
      point = {moved[0] / moved[2], moved[1] / moved[2]};
    }
    box = enclosing_box(points);
  }
}

Box warped_bounds(const cv::Matx33d& matrix, const Box& box) {
  std::vector<Box> one{box};
  move_boxes(matrix, BoxOutline::Corners, one);
  return one.front();
}

cv::Matx33d rotation_about(cv::Point2d centre, double degrees, double scale) {
  const double radians = degrees * std::numbers::pi / 180;
  const double a = scale * std::cos(radians), b = scale * std::sin(radians);
  // Worked example at 90 degrees and scale 1: a = 0 and b = 1. The point one pixel right of the
  // centre, (cx + 1, cy), lands at (cx, cy - 1), one pixel above the centre, which is
  // counter-clockwise on screen.
  return {a, b, (1 - a) * centre.x - b * centre.y, -b, a, b * centre.x + (1 - a) * centre.y, 0,
          0, 1};
}

cv::Matx33d on_pixel_centres(const cv::Matx33d& matrix) {
  const cv::Matx33d centre_to_edge(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
  const cv::Matx33d edge_to_centre(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
  // A pixel-centre position c is the edge position c + 0.5. It is shifted to edges, mapped, and
  // shifted back. Example: scaling by 2 sends centre 0 to edge 0.5, to 1.0, to centre 0.5.
  return edge_to_centre * matrix * centre_to_edge;
}

cv::Mat warp_with_boxes(const cv::Mat& image, const cv::Matx33d& matrix, cv::Size size,
                        const WarpSettings& settings, BoxOutline outline, std::vector<Box>& boxes) {
  const cv::Matx33d centred = on_pixel_centres(matrix);
  // The test reads the edge-coordinate matrix. The half-pixel shifts leave the last row of an
  // affine matrix at 0 0 1.
  const bool affine = matrix(2, 0) == 0 && matrix(2, 1) == 0 && matrix(2, 2) == 1;
  cv::Mat out;
  if (affine) {
    // warpAffine takes the top two rows. No inverse-map flag is passed, so OpenCV treats the
    // matrix as source to output.
    cv::warpAffine(image, out, centred.get_minor<2, 3>(0, 0), size, settings.interpolation,
                   settings.border_mode, settings.fill);
  } else {
    cv::warpPerspective(image, out, centred, size, settings.interpolation, settings.border_mode,
                        settings.fill);
  }
  // A homography does not keep ellipses: only corners stay exact.
  move_boxes(matrix, affine ? outline : BoxOutline::Corners, boxes);
  return out;
}

void move_boxes_through_map(const cv::Mat& map, double reach, std::vector<Box>& boxes) {
  CV_Assert(map.type() == CV_32FC2);
  const cv::Rect frame(0, 0, map.cols, map.rows);
  // The margin covers the largest displacement plus one pixel: a reach of 2.3 gives 4 pixels on
  // each side.
  const int margin = static_cast<int>(std::ceil(std::max(reach, 0.0))) + 1;
  thread_local cv::Mat inside_buffer;  // per-thread: no fresh pages per box
  inside_buffer.create(map.size(), CV_8U);
  for (Box& box : boxes) {
    const cv::Rect near =
        touched_pixels(box) + cv::Point(-margin, -margin) + cv::Size(2 * margin, 2 * margin);
    // Only output pixels within the margin of where the box was can come from it; when that area
    // lies wholly off the frame, the box is dropped without a search.
    const cv::Rect area = near & frame;
    if (area.empty()) {
      drop_box(box);
      continue;
    }
    // An output pixel belongs to the box when the centre it is read from,
    // s + 0.5 in edge coordinates, lies between the box's edges.
    cv::Mat inside = inside_buffer(area);
    // Both ends are inclusive. For a box from x 2 to 5, sources from 1.5 to 4.5 count.
    cv::inRange(map(area), cv::Scalar(box.x_min - 0.5, box.y_min - 0.5),
                cv::Scalar(box.x_max - 0.5, box.y_max - 0.5), inside);
    const cv::Rect found = cv::boundingRect(inside);
    if (found.empty()) {
      drop_box(box);
      continue;
    }
    // The found pixels become a box on their edges. The rect's bottom-right corner is exclusive,
    // so pixels 3 and 4 give x from 3 to 5, shifted by the area's offset.
    box = {static_cast<double>(area.x + found.x), static_cast<double>(area.y + found.y),
           static_cast<double>(area.x + found.br().x), static_cast<double>(area.y + found.br().y)};
  }
}

}  // namespace orvane_data_processing::augment_transforms
