/*
 * Applies one of eight quarter-turn and flip symmetries to an image and its boxes. apply_dihedral
 * first maps each box's two corners with move_point, using the source image's width and height. It
 * then rebuilds the box from the min and max of the mapped corners, so the box stays ordered and
 * axis aligned. Last, move_image produces the moved pixels with cv::rotate, cv::flip or
 * cv::transpose.
 */
#include "augment_support/transforms/dihedral.hpp"

#include <algorithm>

namespace orvane_data_processing::augment_transforms {

namespace {

cv::Mat move_image(const cv::Mat& image, Dihedral element) {
  cv::Mat out;
  switch (element) {
    case Dihedral::Identity:
      // Cloned so that the returned image never shares pixels with the input.
      out = image.clone();
      break;
    case Dihedral::Rotate90:
      cv::rotate(image, out, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    case Dihedral::Rotate180:
      cv::rotate(image, out, cv::ROTATE_180);
      break;
    case Dihedral::Rotate270:
      cv::rotate(image, out, cv::ROTATE_90_CLOCKWISE);
      break;
    case Dihedral::FlipVertical:
      cv::flip(image, out, 0);
      break;
    case Dihedral::FlipHorizontal:
      cv::flip(image, out, 1);
      break;
    case Dihedral::Transpose:
      cv::transpose(image, out);
      break;
    case Dihedral::Transverse:
      cv::transpose(image, out);
      // Transposing and then flipping both axes reflects about the anti-diagonal, matching
      // move_point's (height - y, width - x).
      cv::flip(out, out, -1);
      break;
  }
  return out;
}

// Where the point (x, y) of a width x height image lands.
cv::Point2d move_point(double x, double y, double width, double height, Dihedral element) {
  switch (element) {
    case Dihedral::Identity:
      return {x, y};
    case Dihedral::Rotate90:
      // For example, on a 100 x 50 image the point (10, 20) lands at (20, 90) in the 50 x 100
      // result.
      return {y, width - x};
    case Dihedral::Rotate180:
      return {width - x, height - y};
    case Dihedral::Rotate270:
      return {height - y, x};
    case Dihedral::FlipVertical:
      return {x, height - y};
    case Dihedral::FlipHorizontal:
      return {width - x, y};
    case Dihedral::Transpose:
      return {y, x};
    case Dihedral::Transverse:
      return {height - y, width - x};
  }
  // Reached only for a value outside the enum's eight cases.
  return {x, y};
}

}  // namespace

cv::Mat apply_dihedral(const cv::Mat& image, Dihedral element, std::vector<Box>& boxes) {
  const double width = image.cols, height = image.rows;
  for (Box& box : boxes) {
    const cv::Point2d a = move_point(box.x_min, box.y_min, width, height, element);
    const cv::Point2d b = move_point(box.x_max, box.y_max, width, height, element);
    // For example, FlipHorizontal with width 100 maps x 10..30 to corners 90 and 70, and min and
    // max restore 70..90.
    box = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  return move_image(image, element);
}

}  // namespace orvane_data_processing::augment_transforms
