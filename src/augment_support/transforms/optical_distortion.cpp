#include "augment_support/transforms/optical_distortion.hpp"

#include <cmath>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/remap_tables.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// The distortion is smooth: a node every 8 pixels, enlarged linearly, stays
// within a few hundredths of a pixel of evaluating every pixel.
constexpr double kNodeStep = 8;

}  // namespace

const Declaration& OpticalDistortion::declaration() {
  static const Declaration declaration{
      "OpticalDistortion",
      {{"distort_limit", ParamKind::Any, Json::array({-0.05, 0.05}),
        "range of the distortion coefficient; x stands for [-x, x]"},
       interpolation_param(),
       mask_interpolation_param(),
       {"mode", ParamKind::Text, "camera", "lens model: 'camera' or 'fisheye'"},
       border_mode_param(),
       fill_param(),
       fill_mask_param(),
       probability_param()},
      "Radial lens distortion about the image centre."};
  return declaration;
}

OpticalDistortion::OpticalDistortion(const Json& keywords) : Transform(declaration(), keywords) {
  distort_ = read_ordered_limit("distort_limit");
  require_within(distort_, -1, 1, "distort_limit");
  const std::string mode = param("mode").get<std::string>();
  if (mode != "camera" && mode != "fisheye") {
    throw ValueError("mode must be 'camera' or 'fisheye', got '" + mode + "'");
  }
  fisheye_ = mode == "fisheye";
  warp_ = read_warp_settings(params());
}

cv::Mat OpticalDistortion::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const double k = draw_uniform(distort_);
  const double width = image.cols, height = image.rows;
  const bool fisheye = fisheye_;
  // Positions are taken relative to the centre in units of the width and the
  // height (the focal lengths of the camera model); a pixel at radius r reads
  // from radius r * factor(r).
  const cv::Mat displacement =
      sample_displacement(image.size(), kNodeStep, [=](double x, double y) {
        const double u = (x + 0.5) / width - 0.5, v = (y + 0.5) / height - 0.5;
        const double r2 = u * u + v * v;
        double factor = 1;
        if (fisheye) {
          // The angle of incidence bent by 1 + k t^2 + k t^4 + k t^6 + k t^8.
          const double r = std::sqrt(r2), t = std::atan(r), t2 = t * t;
          if (r > 0) factor = t * (1 + k * t2 * (1 + t2 * (1 + t2 * (1 + t2)))) / r;
        } else {
          factor = 1 + k * r2 * (1 + r2);  // k1 = k2 = k
        }
        return cv::Point2d(u * (factor - 1) * width, v * (factor - 1) * height);
      });
  return remap_by_displacement(image, displacement, warp_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
