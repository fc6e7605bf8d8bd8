/*
 * Builds the PiecewiseAffine transform. The constructor reads and checks the jitter spread, the
 * grid point counts and the warp settings. Each apply draws one spread for the call and lays a
 * rows_ by columns_ grid of points over the image. It gives each point a source copy shifted by
 * Gaussian noise, splits every grid square into two triangles, and warps the image and boxes
 * through those triangles.
 */
#include "augment_support/transforms/mesh_affine_warp.hpp"

#include <cmath>

#include "augment_support/transforms/mesh_warp.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

int read_point_count(const Json& value, std::string_view name) {
  // At least 2 points are needed, because apply divides by the count minus 1 to space them.
  const long long count = value.get<long long>();
  if (count < 2 || count > 100) {
    throw ValueError(std::string(name) + " must lie between 2 and 100, got " + to_text(value));
  }
  return static_cast<int>(count);
}

}  // namespace

const Declaration& PiecewiseAffine::declaration() {
  static const Declaration declaration{
      "PiecewiseAffine",
      {{"scale", ParamKind::Any, Json::array({0.03, 0.05}),
        "range of the jitter's spread, a fraction of the side (pixels with absolute_scale)"},
       {"nb_rows", ParamKind::Integer, 4, "grid points down the image, 2 or more"},
       {"nb_cols", ParamKind::Integer, 4, "grid points across the image, 2 or more"},
       interpolation_param(),
       mask_interpolation_param(),
       {"absolute_scale", ParamKind::Boolean, false, "scale is in pixels, not a fraction"},
       border_mode_param(),
       fill_param(),
       fill_mask_param(),
       probability_param()},
      "Local affine warps of the triangles of a randomly jittered grid."};
  return declaration;
}

PiecewiseAffine::PiecewiseAffine(const Json& keywords) : Transform(declaration(), keywords) {
  const Json& scale = param("scale");
  // Booleans are excluded so that `true` is not read as a number; a single number gives the fixed
  // spread [v, v].
  if (scale.is_number() && !scale.is_boolean()) {
    const double value = read_number(scale, "scale");
    scale_ = {value, value};
  } else {
    scale_ = read_pair(scale, "scale");
  }
  require_ordered(scale_, "scale");
  if (scale_.low < 0) throw ValueError("scale must be 0 or more");
  rows_ = read_point_count(param("nb_rows"), "nb_rows");
  columns_ = read_point_count(param("nb_cols"), "nb_cols");
  absolute_scale_ = param("absolute_scale").get<bool>();
  warp_ = read_warp_settings(params());
}

cv::Mat PiecewiseAffine::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const double spread = draw_uniform(scale_);
  // A fractional spread scales with each side: 0.04 on a 500-pixel-wide image gives a standard
  // deviation of 20 pixels in x.
  const double spread_x = absolute_scale_ ? spread : spread * image.cols;
  const double spread_y = absolute_scale_ ? spread : spread * image.rows;
  std::vector<cv::Point2d> output, source;
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      // Points sit at round(column * cols / (columns_ - 1)), so the outer ones land on the edges:
      // 4 columns across 100 pixels give x = 0, 33, 67, 100.
      const cv::Point2d point(std::round(static_cast<double>(column) * image.cols / (columns_ - 1)),
                              std::round(static_cast<double>(row) * image.rows / (rows_ - 1)));
      const double dx = random_source().normal(0, spread_x);
      const double dy = random_source().normal(0, spread_y);
      output.push_back(point);
      // The output keeps the regular grid and only the source is jittered, so each output point
      // reads from a shifted place.
      source.push_back(point + cv::Point2d(dx, dy));
    }
  }
  // The grid has rows_ - 1 by columns_ - 1 squares, each split into two triangles.
  const std::vector<MeshCell> cells = grid_cells(output, source, rows_ - 1, columns_ - 1, true);
  return warp_mesh_with_boxes(image, cells, warp_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
