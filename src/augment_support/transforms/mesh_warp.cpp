#include "augment_support/transforms/mesh_warp.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/warping.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

std::vector<cv::Point2f> as_float(const std::vector<cv::Point2d>& points) {
  return {points.begin(), points.end()};
}

// The cell's map from `from` corners to `to` corners, as a 3 x 3 matrix.
cv::Matx33d cell_map(const std::vector<cv::Point2d>& from, const std::vector<cv::Point2d>& to) {
  if (from.size() == 3) {
    const cv::Matx23d affine = cv::getAffineTransform(as_float(from), as_float(to));
    return {affine(0, 0),
            affine(0, 1),
            affine(0, 2),
            affine(1, 0),
            affine(1, 1),
            affine(1, 2),
            0,
            0,
            1};
  }
  return cv::getPerspectiveTransform(as_float(from), as_float(to));
}

// Rectangles mapped onto rectangles and triangles give affine maps, which
// warp faster than a homography.
bool is_affine(const cv::Matx33d& map) {
  constexpr double kTolerance = 1e-12;
  return std::abs(map(2, 0)) < kTolerance && std::abs(map(2, 1)) < kTolerance &&
         std::abs(map(2, 2) - 1) < kTolerance;
}

// The polygon in counter-clockwise order, as the convex intersection wants.
std::vector<cv::Point2f> oriented(const std::vector<cv::Point2d>& polygon) {
  std::vector<cv::Point2f> points = as_float(polygon);
  if (cv::contourArea(points, true) < 0) std::reverse(points.begin(), points.end());
  return points;
}

}  // namespace

cv::Mat render_mesh(const cv::Mat& image, cv::Size size, const std::vector<MeshCell>& cells,
                    const WarpSettings& settings) {
  cv::Mat out(size, image.type(), settings.fill);
  const cv::Rect frame(0, 0, size.width, size.height);
  // Per-thread buffers as large as the frame; each cell uses a corner of them.
  thread_local cv::Mat piece_buffer, mask_buffer;
  piece_buffer.create(size, image.type());
  mask_buffer.create(size, CV_8U);
  for (const MeshCell& cell : cells) {
    const cv::Rect area = touched_pixels(enclosing_box(cell.output)) & frame;
    if (area.empty()) continue;
    // Output pixel centres of the area, counted from its corner, read the source.
    const cv::Matx33d shift(1, 0, area.x, 0, 1, area.y, 0, 0, 1);
    const cv::Matx33d to_source = on_pixel_centres(cell_map(cell.output, cell.source)) * shift;
    const cv::Rect corner(0, 0, area.width, area.height);
    cv::Mat piece = cell.paints_bounds ? out(area) : piece_buffer(corner);
    const int flags = settings.interpolation | cv::WARP_INVERSE_MAP;
    if (is_affine(to_source)) {
      cv::warpAffine(image, piece, to_source.get_minor<2, 3>(0, 0), area.size(), flags,
                     settings.border_mode, settings.fill);
    } else {
      cv::warpPerspective(image, piece, to_source, area.size(), flags, settings.border_mode,
                          settings.fill);
    }
    if (cell.paints_bounds) continue;
    // Pixels whose centres lie in the cell, its outline included, so that
    // neighbouring cells leave no gap between them.
    std::vector<cv::Point> outline;
    constexpr int kShift = 8;  // sub-pixel bits of the outline
    for (const cv::Point2d& point : cell.output) {
      outline.emplace_back(static_cast<int>(std::lround((point.x - 0.5 - area.x) * (1 << kShift))),
                           static_cast<int>(std::lround((point.y - 0.5 - area.y) * (1 << kShift))));
    }
    cv::Mat mask = mask_buffer(corner);
    mask.setTo(0);
    cv::fillConvexPoly(mask, outline, cv::Scalar(255), cv::LINE_8, kShift);
    piece.copyTo(out(area), mask);
  }
  return out;
}

void move_boxes_through_mesh(const std::vector<MeshCell>& cells, std::vector<Box>& boxes) {
  std::vector<cv::Matx33d> to_output;
  std::vector<std::vector<cv::Point2f>> sources;
  for (const MeshCell& cell : cells) {
    to_output.push_back(cell_map(cell.source, cell.output));
    sources.push_back(oriented(cell.source));
  }
  std::vector<cv::Point2f> part;
  for (Box& box : boxes) {
    const std::vector<cv::Point2f> outline = oriented(box_outline(box, BoxOutline::Corners));
    std::vector<cv::Point2d> landed;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Cells that only touch the box add nothing (and a disjoint pair can
      // come back as one point at infinity).
      if (!(cv::intersectConvexConvex(outline, sources[i], part, true) > 0)) continue;
      for (const cv::Point2f& point : part) {
        const cv::Vec3d moved = to_output[i] * cv::Vec3d(point.x, point.y, 1.0);
        landed.emplace_back(moved[0] / moved[2], moved[1] / moved[2]);
      }
    }
    if (landed.empty()) {
      drop_box(box);
    } else {
      box = enclosing_box(landed);
    }
  }
}

cv::Mat warp_mesh_with_boxes(const cv::Mat& image, const std::vector<MeshCell>& cells,
                             const WarpSettings& settings, std::vector<Box>& boxes) {
  cv::Mat out = render_mesh(image, image.size(), cells, settings);
  move_boxes_through_mesh(cells, boxes);
  return out;
}

std::vector<MeshCell> grid_cells(const std::vector<cv::Point2d>& output,
                                 const std::vector<cv::Point2d>& source, int rows, int columns,
                                 bool triangles) {
  std::vector<MeshCell> cells;
  const auto at = [columns](int row, int column) { return row * (columns + 1) + column; };
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int corners[4] = {at(row, column), at(row, column + 1), at(row + 1, column + 1),
                              at(row + 1, column)};
      const auto cell = [&](std::initializer_list<int> which, bool paints_bounds) {
        MeshCell c;
        c.paints_bounds = paints_bounds;
        for (int k : which) {
          c.output.push_back(output[corners[k]]);
          c.source.push_back(source[corners[k]]);
        }
        cells.push_back(std::move(c));
      };
      if (triangles) {
        cell({0, 1, 3}, true);
        cell({1, 2, 3}, false);
      } else {
        cell({0, 1, 2, 3}, true);
      }
    }
  }
  return cells;
}

}  // namespace orvane_data_processing::augment_transforms
