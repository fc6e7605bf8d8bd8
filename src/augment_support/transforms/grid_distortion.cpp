/*
 * Grid distortion cuts each axis into steps_ bands. Output edges sit evenly on whole pixels, while
 * source edges are stretched by random factors and optionally rescaled to the image size. The two
 * sets of edges form a mesh of corresponding points that warp_mesh_with_boxes uses to remap the
 * image and move the boxes.
 */
#include "augment_support/transforms/grid_distortion.hpp"

#include <algorithm>
#include <cmath>

#include "augment_support/transforms/mesh_warp.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& GridDistortion::declaration() {
  static const Declaration declaration{
      "GridDistortion",
      {{"num_steps", ParamKind::Integer, 5, "number of bands along each axis"},
       {"distort_limit", ParamKind::Any, Json::array({-0.3, 0.3}),
        "range of each band's change of length (a fraction); x stands for [-x, x]"},
       interpolation_param(),
       {"normalized", ParamKind::Boolean, true, "keep the bands spanning the whole image"},
       mask_interpolation_param(),
       border_mode_param(),
       fill_param(),
       fill_mask_param(),
       probability_param()},
      "Stretches and squeezes bands of the image along both axes."};
  return declaration;
}

GridDistortion::GridDistortion(const Json& keywords) : Transform(declaration(), keywords) {
  const long long steps = param("num_steps").get<long long>();
  if (steps < 1 || steps > 1000) throw ValueError("num_steps must lie between 1 and 1000");
  steps_ = static_cast<int>(steps);
  distort_ = read_ordered_limit("distort_limit");
  // A low end above -1 keeps each source band's factor 1 + draw positive, so the edges never
  // reverse.
  if (!(distort_.low > -1))
    throw ValueError("distort_limit must stay above -1 (bands keep a length)");
  normalized_ = param("normalized").get<bool>();
  warp_ = read_warp_settings(params());
}

void GridDistortion::draw_bands(int pixels, std::vector<double>& output,
                                std::vector<double>& source) const {
  // Both edge lists start at 0, so the first band always begins at the image edge.
  output.assign(1, 0.0);
  source.assign(1, 0.0);
  for (int k = 1; k <= steps_; ++k) {
    // Example: 100 pixels and 3 steps give output edges 0, 33, 67, 100.
    output.push_back(std::round(static_cast<double>(k) * pixels / steps_));
    const double length = output[k] - output[k - 1];
    // Example: a 33-pixel band with a draw of 0.2 reads 39.6 source pixels.
    source.push_back(source.back() + length * (1 + draw_uniform(distort_)));
  }
  // Rescaling makes the last source edge equal the image size; without it the source may overrun
  // or fall short of the image. The > 0 test avoids dividing by zero.
  if (normalized_ && source.back() > 0) {
    const double scale = pixels / source.back();
    for (double& edge : source) edge *= scale;
  }
}

cv::Mat GridDistortion::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  // Each band of columns (rows) reads a stretched band of the source, so every
  // cell of the grid is a scaled and shifted copy of its source rectangle.
  std::vector<double> out_x, source_x, out_y, source_y;
  draw_bands(image.cols, out_x, source_x);
  draw_bands(image.rows, out_y, source_y);
  std::vector<cv::Point2d> output, source;
  // Points are stored row-major on a (steps_ + 1) x (steps_ + 1) lattice, in the order grid_cells
  // receives with both counts set to steps_.
  for (int row = 0; row <= steps_; ++row) {
    for (int column = 0; column <= steps_; ++column) {
      output.emplace_back(out_x[column], out_y[row]);
      source.emplace_back(source_x[column], source_y[row]);
    }
  }
  return warp_mesh_with_boxes(image, grid_cells(output, source, steps_, steps_, false), warp_,
                              boxes);
}

}  // namespace orvane_data_processing::augment_transforms
