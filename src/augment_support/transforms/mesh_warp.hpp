#pragma once
// Warps made of pieces: the output is tiled by convex cells (triangles or
// quadrilaterals) and each cell reads the source through its own affine map
// or homography. Boxes move exactly: the part of a box inside each source
// cell is carried through that cell's map.

#include <opencv2/core.hpp>
#include <vector>

#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

struct MeshCell {
  // The cell's corners in the output and where they read from in the source,
  // in edge coordinates, in the same order.
  std::vector<cv::Point2d> output;
  std::vector<cv::Point2d> source;
  // Drawn over its whole bounding rectangle rather than only inside its
  // outline: right for a rectangle on whole pixels, and for the first
  // triangle of a square whose second triangle is drawn over it next.
  bool paints_bounds = false;
};

// Draws every cell of an output of `size`. Cells are drawn in order and a
// later one wins on shared edges; together they must cover the output.
// Triangles use an affine map, quadrilaterals a homography (an affine map when
// the homography is one).
cv::Mat render_mesh(const cv::Mat& image, cv::Size size, const std::vector<MeshCell>& cells,
                    const WarpSettings& settings);

// Moves each box to the bounds of where its parts land; a box no cell reads
// from is dropped.
void move_boxes_through_mesh(const std::vector<MeshCell>& cells, std::vector<Box>& boxes);

// Both of the above: the warped image of `image`'s size, boxes moved.
cv::Mat warp_mesh_with_boxes(const cv::Mat& image, const std::vector<MeshCell>& cells,
                             const WarpSettings& settings, std::vector<Box>& boxes);

// The cells of a grid of (rows + 1) x (columns + 1) corners: `output` and
// `source` hold the corners row by row, the output's on whole pixels and in
// upright rectangles. Each grid square becomes one quadrilateral cell, or two
// triangles when `triangles` is set.
std::vector<MeshCell> grid_cells(const std::vector<cv::Point2d>& output,
                                 const std::vector<cv::Point2d>& source, int rows, int columns,
                                 bool triangles);

}  // namespace orvane_data_processing::augment_transforms
