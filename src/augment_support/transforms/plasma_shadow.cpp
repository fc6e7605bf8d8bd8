/*
 * Darkens an RGB image inside a fractional region using a plasma fractal. Each apply draws one
 * intensity, builds a field the size of the region and scales the values there by 1 - intensity *
 * f. Parameters are checked in the constructor; the input image is copied and never changed.
 */
#include "augment_support/transforms/plasma_shadow.hpp"

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& PlasmaShadow::declaration() {
  static const Declaration declaration{
      "PlasmaShadow",
      {{"shadow_intensity_range", ParamKind::Any, Json::array({0.3, 0.7}),
        "range of the darkening at the plasma's peaks, 0 to 1"},
       {"plasma_size", ParamKind::Integer, 256, "grid size of the plasma pattern"},
       {"roughness", ParamKind::Double, 3.0, "detail of the pattern; higher is rougher"},
       {"shadow_dimension", ParamKind::Integer, 2,
        "random anchor values per side of the pattern, 1 to 64: more gives smaller shadows"},
       {"shadow_roi", ParamKind::Any, Json::array({0, 0, 1, 1}),
        "region of the shadows: x_min, y_min, x_max, y_max (fractions)"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Soft shadows shaped by a plasma fractal: values darkened in proportion to it inside a "
      "region."};
  return declaration;
}

PlasmaShadow::PlasmaShadow(const Json& keywords) : Transform(declaration(), keywords) {
  intensity_ = read_ordered_range("shadow_intensity_range");
  require_within(intensity_, 0, 1, "shadow_intensity_range");
  shape_ = read_plasma_shape(param("plasma_size"), param("roughness"));
  const long long cells = param("shadow_dimension").get<long long>();
  if (cells < 1 || cells > 64) throw ValueError("shadow_dimension must lie between 1 and 64");
  cells_ = static_cast<int>(cells);
  roi_ = read_region(param("shadow_roi"), "shadow_roi");
}

cv::Mat PlasmaShadow::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const double intensity = draw_uniform(intensity_);
  cv::Mat out = image.clone();
  const cv::Rect region = roi_.in(image.size());
  // An empty region returns the unchanged copy; the intensity has already been drawn by then.
  if (region.empty()) return out;
  cv::RNG rng = bulk_generator();
  thread_local cv::Mat plasma;  // per-thread working copy
  plasma_field(region.size(), shape_.resolution, cells_, shape_.roughness, rng, plasma);
  // shaded is a view into out, so modulating it in place writes the shadow straight into the
  // returned image.
  cv::Mat shaded = out(region);
  // This uses gain -intensity with zero offsets. At f = 1 and intensity 0.5, a value of 200
  // becomes 100; where f = 0 it stays 200.
  modulate_by_field(shaded, plasma, -intensity, {}, shaded);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
