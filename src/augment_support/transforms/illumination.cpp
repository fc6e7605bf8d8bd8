/*
 * Brightens or darkens an RGB image unevenly. One mode builds a float field from 0 to 1, and
 * modulate_by_field applies it with a signed gain. Each field is separable: it is built from one
 * value per column and one per row, combined by a sum or a product, so only width + height samples
 * are computed. The gain's size comes from intensity_range and its sign from effect_type.
 */
#include "augment_support/transforms/illumination.hpp"

#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/random.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// A field of `size` whose value at (x, y) is combine(across[x], down[y]).
template <typename Combine>
cv::Mat outer_field(const std::vector<float>& across, const std::vector<float>& down,
                    Combine combine) {
  // Rows come from `down` and columns from `across`, so the field has the image's height by width.
  cv::Mat field(static_cast<int>(down.size()), static_cast<int>(across.size()), CV_32F);
  for (int y = 0; y < field.rows; ++y) {
    float* row = field.ptr<float>(y);
    for (int x = 0; x < field.cols; ++x) row[x] = combine(across[x], down[y]);
  }
  return field;
}

// Values f(0) .. f(count - 1).
template <typename F>
std::vector<float> samples(int count, F f) {
  std::vector<float> values(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) values[static_cast<std::size_t>(i)] = static_cast<float>(f(i));
  return values;
}

}  // namespace

const Declaration& Illumination::declaration() {
  static const Declaration declaration{
      "Illumination",
      {{"mode", ParamKind::Text, "linear",
        "'linear' (a gradient), 'corner' (light from a corner) or 'gaussian' (a spot)"},
       {"intensity_range", ParamKind::Any, Json::array({0.01, 0.2}),
        "range of the strength of the change, 0 to 1"},
       {"effect_type", ParamKind::Text, "both", "'brighten', 'darken' or 'both' (either)"},
       {"angle_range", ParamKind::Any, Json::array({0, 360}),
        "range of the gradient's direction in degrees (linear)"},
       {"center_range", ParamKind::Any, Json::array({0.1, 0.9}),
        "range of the spot's centre, fractions of the size (gaussian)"},
       {"sigma_range", ParamKind::Any, Json::array({0.2, 1.0}),
        "range of the spot's spread, fraction of the larger side (gaussian)"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Uneven lighting: the image brightened or darkened by up to the intensity along a "
      "gradient, from a corner or around a spot."};
  return declaration;
}

Illumination::Illumination(const Json& keywords) : Transform(declaration(), keywords) {
  mode_ = static_cast<Mode>(read_choice(param("mode"), "mode", {"linear", "corner", "gaussian"}));
  intensity_ = read_ordered_range("intensity_range");
  require_within(intensity_, 0, 1, "intensity_range");
  effect_ = static_cast<Effect>(
      read_choice(param("effect_type"), "effect_type", {"brighten", "darken", "both"}));
  angle_ = read_ordered_range("angle_range");
  require_within(angle_, -360, 360, "angle_range");
  centre_ = read_ordered_range("center_range");
  require_within(centre_, 0, 1, "center_range");
  sigma_ = read_ordered_range("sigma_range");
  require_within(sigma_, 1e-3, 100, "sigma_range");
}

cv::Mat Illumination::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  double gain = draw_uniform(intensity_);
  // With "both", a fair coin decides whether to darken.
  if (effect_ == Effect::Darken || (effect_ == Effect::Both && random_source().chance(0.5))) {
    gain = -gain;
  }
  const int width = image.cols, height = image.rows;
  // A field from 0 (unchanged) to 1 (changed by the full gain).
  cv::Mat field;
  switch (mode_) {
    case Mode::Linear: {
      // The position along the direction, 0 at the image's first corner in
      // that direction and 1 at its last.
      const double angle = draw_uniform(angle_) * std::numbers::pi / 180.0;
      const double dx = std::cos(angle), dy = std::sin(angle);
      // `low` is the smallest projection of any corner onto the direction, and `span` is the range
      // of projections. At 0° the field is x / (width - 1). At 180°, dx = -1 and low = -(width -
      // 1), giving 1 at x = 0 and 0 at the right edge.
      const double low = std::min(0.0, dx * (width - 1)) + std::min(0.0, dy * (height - 1));
      const double span = std::abs(dx) * (width - 1) + std::abs(dy) * (height - 1);
      // A 1 by 1 image has zero span, so it gets an all-zero field instead of a division by zero.
      const double scale = span > 0 ? 1.0 / span : 0.0;
      // `low` is subtracted only on the column side, so the sum is (dx x + dy y - low) / span.
      field = outer_field(samples(width, [&](int x) { return (dx * x - low) * scale; }),
                          samples(height, [&](int y) { return dy * y * scale; }),
                          [](float a, float b) { return a + b; });
      break;
    }
    case Mode::Corner: {
      // Full at the corner, none at the opposite one.
      const int corner = static_cast<int>(draw_int(0, 3));
      // Corner 0 is top-left, 1 is top-right, 2 is bottom-left and 3 is bottom-right.
      const double cx = corner % 2 == 0 ? 0 : width - 1, cy = corner < 2 ? 0 : height - 1;
      // The max with 1 keeps a 1 by 1 image from dividing by zero.
      const double diagonal = std::max(1.0, std::hypot(width - 1.0, height - 1.0));
      field = outer_field(samples(width, [&](int x) { return (x - cx) * (x - cx); }),
                          samples(height, [&](int y) { return (y - cy) * (y - cy); }),
                          [](float a, float b) { return a + b; });
      cv::sqrt(field, field);
      // The field becomes 1 - distance / diagonal: 1 at the corner and 0 at the opposite corner.
      // On a 101 by 101 image the centre is about 70.7 from the corner, against a diagonal of
      // about 141.4, so it gets 0.5.
      field.convertTo(field, CV_32F, -1.0 / diagonal, 1.0);
      break;
    }
    case Mode::Gaussian: {
      // The centre is a drawn fraction of each side in pixels, and sigma is a fraction of the
      // larger side. For example, 0.5 on a 400-pixel side gives 200.
      const double cx = draw_uniform(centre_) * width, cy = draw_uniform(centre_) * height;
      const double sigma = draw_uniform(sigma_) * std::max(width, height);
      // The product exp(k dx²) exp(k dy²) equals exp(k r²), a round spot that peaks at 1 at the
      // centre.
      const double k = -0.5 / (sigma * sigma);
      field = outer_field(samples(width, [&](int x) { return std::exp(k * (x - cx) * (x - cx)); }),
                          samples(height, [&](int y) { return std::exp(k * (y - cy) * (y - cy)); }),
                          [](float a, float b) { return a * b; });
      break;
    }
  }
  return modulate_by_field(image, field, gain);
}

}  // namespace orvane_data_processing::augment_transforms
