/*
 * Warps an image with a thin-plate spline fitted through a jittered grid of control points. apply
 * builds a square grid of points_per_dim points per side in normalised 0..1 coordinates and moves
 * each point by Gaussian noise scaled from scale_range. fit_spline solves for the spline, which is
 * then evaluated at the coarse nodes of sample_displacement. remap_by_displacement warps the image
 * from that field and moves the boxes with it.
 */
#include "augment_support/transforms/thin_plate_spline.hpp"

#include <cmath>
#include <opencv2/core.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/remap_tables.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// The spline is smooth; a node every 8 pixels is as good as every pixel.
constexpr double kNodeStep = 8;

// The radial basis of the thin-plate spline, r^2 log r^2, from r^2.
double basis(double r2) {
  // A zero distance gives 0, the limit of r^2 log r^2, instead of taking log of 0.
  return r2 > 0 ? r2 * std::log(r2) : 0.0;
}

// The spline through `from` -> `to` (normalised coordinates): per control
// point a weight, then the affine part a0 + a1 u + a2 v; one column per axis.
cv::Mat fit_spline(const std::vector<cv::Point2d>& from, const std::vector<cv::Point2d>& to) {
  const int n = static_cast<int>(from.size());
  // The top-left n-by-n block holds the basis between control points, the side blocks hold the
  // affine terms 1, u, v, and the bottom-right 3-by-3 block stays zero. Each solution column holds
  // n weights followed by a0, a1, a2.
  cv::Mat system(n + 3, n + 3, CV_64F, cv::Scalar::all(0));
  cv::Mat targets(n + 3, 2, CV_64F, cv::Scalar::all(0));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const cv::Point2d d = from[i] - from[j];
      system.at<double>(i, j) = basis(d.dot(d));
    }
    const double affine[3] = {1, from[i].x, from[i].y};
    for (int k = 0; k < 3; ++k) {
      system.at<double>(i, n + k) = affine[k];
      system.at<double>(n + k, i) = affine[k];
    }
    targets.at<double>(i, 0) = to[i].x;
    targets.at<double>(i, 1) = to[i].y;
  }
  cv::Mat coefficients;
  // If LU reports a singular system, the SVD solve is used instead and gives a least-squares
  // solution.
  if (!cv::solve(system, targets, coefficients, cv::DECOMP_LU)) {
    cv::solve(system, targets, coefficients, cv::DECOMP_SVD);
  }
  return coefficients;
}

}  // namespace

const Declaration& ThinPlateSpline::declaration() {
  static const Declaration declaration{
      "ThinPlateSpline",
      {{"scale_range", ParamKind::Any, Json::array({0.2, 0.4}),
        "range of the strength; control points move by about a tenth of it (of the side)"},
       {"points_per_dim", ParamKind::Integer, 4, "control points along each axis, 2 or more"},
       interpolation_param(),
       mask_interpolation_param(),
       border_mode_param(),
       fill_param(),
       fill_mask_param(),
       probability_param()},
      "Smooth warp through randomly moved control points."};
  return declaration;
}

ThinPlateSpline::ThinPlateSpline(const Json& keywords) : Transform(declaration(), keywords) {
  scale_ = read_pair(param("scale_range"), "scale_range");
  require_ordered(scale_, "scale_range");
  require_within(scale_, 0, 1, "scale_range");
  const long long points = param("points_per_dim").get<long long>();
  // At least 2 points keeps points_per_dim_ - 1 non-zero in the grid division. At most 20 points
  // caps the system at 403 by 403.
  if (points < 2 || points > 20) throw ValueError("points_per_dim must lie between 2 and 20");
  points_per_dim_ = static_cast<int>(points);
  warp_ = read_warp_settings(params());
}

cv::Mat ThinPlateSpline::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  // For example, a drawn strength of 0.3 gives a standard deviation of 0.03 of the side, about 12
  // pixels on a 400-pixel image.
  const double spread = draw_uniform(scale_) * 0.1;
  std::vector<cv::Point2d> grid, moved;
  for (int row = 0; row < points_per_dim_; ++row) {
    for (int column = 0; column < points_per_dim_; ++column) {
      const cv::Point2d point(static_cast<double>(column) / (points_per_dim_ - 1),
                              static_cast<double>(row) / (points_per_dim_ - 1));
      const double dx = random_source().normal(0, spread);
      const double dy = random_source().normal(0, spread);
      grid.push_back(point);
      moved.push_back(point + cv::Point2d(dx, dy));
    }
  }
  // Output pixels at the grid read from the moved points.
  const cv::Mat spline = fit_spline(grid, moved);
  const double width = image.cols, height = image.rows;
  const cv::Mat displacement =
      sample_displacement(image.size(), kNodeStep, [&](double x, double y) {
        // The pixel centre in the same normalised frame as the control grid.
        const cv::Point2d at((x + 0.5) / width, (y + 0.5) / height);
        const int n = static_cast<int>(grid.size());
        cv::Point2d source(spline.at<double>(n, 0) + spline.at<double>(n + 1, 0) * at.x +
                               spline.at<double>(n + 2, 0) * at.y,
                           spline.at<double>(n, 1) + spline.at<double>(n + 1, 1) * at.x +
                               spline.at<double>(n + 2, 1) * at.y);
        for (int i = 0; i < n; ++i) {
          const cv::Point2d d = at - grid[i];
          const double u = basis(d.dot(d));
          source += cv::Point2d(spline.at<double>(i, 0) * u, spline.at<double>(i, 1) * u);
        }
        // The spline gives the normalised source point, and subtracting the point itself and
        // scaling back gives the offset in pixels.
        return cv::Point2d((source.x - at.x) * width, (source.y - at.y) * height);
      });
  return remap_by_displacement(image, displacement, warp_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
