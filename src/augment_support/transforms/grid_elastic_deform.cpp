/*
 * Deforms the image elastically over a grid of cells. Each inner corner moves by a random
 * whole-pixel offset up to a limit, while border corners stay fixed. The output corners sit on the
 * regular grid and the source corners are moved, and warp_mesh_with_boxes remaps each cell and
 * carries the boxes along.
 */
#include "augment_support/transforms/grid_elastic_deform.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "augment_support/transforms/mesh_warp.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& GridElasticDeform::declaration() {
  static const Declaration declaration{
      "GridElasticDeform",
      {{"num_grid_xy", ParamKind::List, Json::array({4, 4}), "cells across and down the image"},
       {"magnitude", ParamKind::Integer, 10, "largest move of an inner grid corner, in pixels"},
       interpolation_param(),
       mask_interpolation_param(),
       probability_param()},
      "Elastic deformation of a grid of cells whose inner corners move at random."};
  return declaration;
}

GridElasticDeform::GridElasticDeform(const Json& keywords) : Transform(declaration(), keywords) {
  // Between 1 and 100 cells along each axis are accepted.
  std::tie(cells_x_, cells_y_) = read_grid(param("num_grid_xy"), "num_grid_xy", 100);
  magnitude_ = param("magnitude").get<long long>();
  if (magnitude_ < 0) throw ValueError("magnitude must be 0 or more");
  warp_ = read_warp_settings(params());
}

cv::Mat GridElasticDeform::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  // Cell sizes may be fractional; corners are rounded to whole pixels below.
  const double cell_width = static_cast<double>(image.cols) / cells_x_;
  const double cell_height = static_cast<double>(image.rows) / cells_y_;
  // A corner stays within a quarter cell of its place, so every moved cell
  // stays convex and the cells never fold over each other.
  const double largest = std::min(cell_width, cell_height) / 4 - 1e-3;
  // Example: a 200x100 image with a 4x4 grid has 50x25 cells; largest is about 6.249, floor gives
  // 6, and a magnitude of 10 is capped to 6.
  const long long limit = std::min<long long>(magnitude_, std::max(0.0, std::floor(largest)));
  std::vector<cv::Point2d> output, source;
  for (int row = 0; row <= cells_y_; ++row) {
    for (int column = 0; column <= cells_x_; ++column) {
      const cv::Point2d point(std::round(column * cell_width), std::round(row * cell_height));
      // Border corners stay in place, so the image outline is not moved.
      const bool inner = row > 0 && row < cells_y_ && column > 0 && column < cells_x_;
      const double dx = inner ? static_cast<double>(draw_int(-limit, limit)) : 0.0;
      const double dy = inner ? static_cast<double>(draw_int(-limit, limit)) : 0.0;
      output.push_back(point);
      // Only the source corner moves, so each output cell samples from a shifted quadrilateral.
      source.push_back(point + cv::Point2d(dx, dy));
    }
  }
  const std::vector<MeshCell> cells = grid_cells(output, source, cells_y_, cells_x_, false);
  return warp_mesh_with_boxes(image, cells, warp_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
