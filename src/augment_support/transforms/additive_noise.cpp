/*
 * Adds noise to an RGB image, drawn from a uniform, Gaussian, Laplace or beta distribution. The
 * constructor validates the choices, merges the given noise_params over per-kind defaults while
 * rejecting unknown names, and checks each range's order and bounds. Each apply draws this call's
 * distribution parameters and builds 256-entry quantile tables in 8-bit units. It then either
 * shifts each channel by one value through a lookup table, or samples a noise field, possibly at
 * lower resolution and enlarged, and adds it with saturation to 8 bits.
 */
#include "augment_support/transforms/additive_noise.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/quantile_noise.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// The parameters of each distribution, with their defaults; noise values
// are fractions of 255.
Json default_noise_params(std::size_t kind) {
  // The index follows read_choice's list order (uniform, gaussian, laplace, beta), so the default
  // branch is beta.
  switch (kind) {
    case 0:
      return {{"ranges", Json::array({Json::array({-0.1, 0.1})})}};
    case 1:
      return {{"mean_range", Json::array({0.0, 0.0})}, {"std_range", Json::array({0.05, 0.15})}};
    case 2:
      return {{"mean_range", Json::array({0.0, 0.0})}, {"scale_range", Json::array({0.05, 0.15})}};
    default:
      return {{"alpha_range", Json::array({0.5, 1.5})},
              {"beta_range", Json::array({0.5, 1.5})},
              {"scale_range", Json::array({0.1, 0.3})}};
  }
}

// Reads a [low, high] pair, then requires low <= high and both values inside [min, max].
Range read_ordered_pair(const Json& params, const char* name, double min, double max) {
  const Range range = read_pair(params.at(name), name);
  require_ordered(range, name);
  require_within(range, min, max, name);
  return range;
}

// Quantiles of Beta(a, b) on [0, 1], from its density summed on a fine
// grid (the density may be unbounded at either end; the midpoints avoid it).
QuantileTable beta_quantiles(double a, double b) {
  // Uses the midpoint rule over 4096 cells. cumulative[i + 1] sums the unnormalised density at the
  // first i + 1 midpoints, and dividing by total below normalises it.
  constexpr int kSteps = 4096;
  std::array<double, kSteps + 1> cumulative{};
  for (int i = 0; i < kSteps; ++i) {
    const double x = (i + 0.5) / kSteps;
    cumulative[i + 1] = cumulative[i] + std::pow(x, a - 1) * std::pow(1 - x, b - 1);
  }
  const double total = cumulative[kSteps];
  return quantiles_of(
      [&](double x) {
        // Interpolates the CDF linearly inside a cell. With a = b = 1 every term is 1, so total is
        // 4096, and x = 0.5 gives cumulative[2048] / 4096 = 0.5. For x = 1, i is capped at 4095
        // and the fraction 1 reaches cumulative[4096], which gives exactly 1.
        const double position = std::clamp(x, 0.0, 1.0) * kSteps;
        const int i = std::min(kSteps - 1, static_cast<int>(position));
        const double below = cumulative[i] + (cumulative[i + 1] - cumulative[i]) * (position - i);
        return below / total;
      },
      0.0, 1.0);
}

}  // namespace

const Declaration& AdditiveNoise::declaration() {
  static const Declaration declaration{
      "AdditiveNoise",
      {{"noise_type", ParamKind::Text, "uniform", "'uniform', 'gaussian', 'laplace' or 'beta'"},
       {"spatial_mode", ParamKind::Text, "constant",
        "'constant' (one value per channel), 'per_pixel' or 'shared' (per pixel, one value for "
        "all channels)"},
       {"noise_params", ParamKind::Any, nullptr,
        "the distribution's ranges, fractions of 255: uniform {ranges: [[low, high], ...]}; "
        "gaussian {mean_range, std_range}; laplace {mean_range, scale_range}; beta "
        "{alpha_range, beta_range, scale_range}; null for the defaults"},
       {"approximation", ParamKind::Double, 1.0,
        "resolution of the noise relative to the image, (0, 1]; lower is faster and coarser"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Adds noise drawn from a uniform, Gaussian, Laplace or beta distribution."};
  return declaration;
}

AdditiveNoise::AdditiveNoise(const Json& keywords) : Transform(declaration(), keywords) {
  // The index from the list is cast straight to Kind, so the enum's order must match the list.
  const std::size_t kind =
      read_choice(param("noise_type"), "noise_type", {"uniform", "gaussian", "laplace", "beta"});
  kind_ = static_cast<Kind>(kind);
  spatial_ = static_cast<Spatial>(
      read_choice(param("spatial_mode"), "spatial_mode", {"constant", "per_pixel", "shared"}));
  approximation_ = param("approximation").get<double>();
  // The negated form also rejects NaN, which fails every comparison.
  if (!(approximation_ > 0 && approximation_ <= 1)) {
    throw ValueError("approximation must lie in (0, 1], got " + to_text(param("approximation")));
  }

  Json params = default_noise_params(kind);
  // Starts from the defaults and overwrites given entries by name, so a partial dict keeps the
  // other defaults. A name the kind does not take, such as std_range for laplace, raises a
  // ValueError.
  if (const Json& given = param("noise_params"); !given.is_null()) {
    if (!given.is_object()) throw_argument_type_error("noise_params", "dict", given);
    for (const auto& [name, value] : given.items()) {
      if (!params.contains(name)) {
        throw ValueError("noise_params of " + param("noise_type").get<std::string>() +
                         " noise take no '" + name + "'");
      }
      params[name] = value;
    }
  }
  switch (kind_) {
    case Kind::Uniform: {
      const Json& ranges = params.at("ranges");
      // Takes one range shared by all channels or exactly three, one per channel; two ranges are
      // rejected.
      if (!ranges.is_array() || (ranges.size() != 1 && ranges.size() != 3)) {
        throw ValueError("noise_params ranges must hold one range or one per channel, got " +
                         to_text(ranges));
      }
      for (const Json& range : ranges) {
        ranges_.push_back(read_pair(range, "ranges"));
        require_ordered(ranges_.back(), "ranges");
        require_within(ranges_.back(), -1, 1, "ranges");
      }
      break;
    }
    case Kind::Gaussian:
      mean_ = read_ordered_pair(params, "mean_range", -1, 1);
      spread_ = read_ordered_pair(params, "std_range", 0, 1);
      break;
    case Kind::Laplace:
      mean_ = read_ordered_pair(params, "mean_range", -1, 1);
      spread_ = read_ordered_pair(params, "scale_range", 0, 1);
      break;
    case Kind::Beta:
      // Keeps both shape parameters within [0.001, 1000] so the density sums stay finite.
      alpha_ = read_ordered_pair(params, "alpha_range", 1e-3, 1e3);
      beta_ = read_ordered_pair(params, "beta_range", 1e-3, 1e3);
      spread_ = read_ordered_pair(params, "scale_range", 0, 1);
      break;
  }
  hold("noise_params", std::move(params));
}

cv::Mat AdditiveNoise::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  // The distribution of this call, as quantiles scaled to 8-bit values.
  QuantileTable drawn{};
  std::array<QuantileTable, 3> per_channel{};
  // All channels read the shared `drawn` table until a kind points them elsewhere.
  const QuantileTable* tables[3] = {&drawn, &drawn, &drawn};
  // Scaling by 255 turns fractions of 255 into 8-bit units. Only gaussian and laplace move the
  // offset; beta noise is centred by its own mapping.
  double scale = 255.0, offset = 0.0;
  switch (kind_) {
    case Kind::Uniform:
      for (std::size_t c = 0; c < 3; ++c) {
        const Range& range = ranges_[ranges_.size() == 1 ? 0 : c];
        for (int k = 0; k < 256; ++k) {
          // Places 256 evenly spaced midpoints across the range. For [-0.1, 0.1], k = 0 gives
          // about -0.0996 and k = 255 about 0.0996, roughly ±25.4 after scaling.
          per_channel[c][k] =
              static_cast<float>(range.low + (range.high - range.low) * (k + 0.5) / 256);
        }
        tables[c] = &per_channel[c];
      }
      break;
    case Kind::Gaussian:
      // The mean and spread are drawn once per call. The default std_range 0.05 to 0.15 gives a
      // scale between 12.75 and 38.25.
      offset = draw_uniform(mean_) * 255.0;
      scale = draw_uniform(spread_) * 255.0;
      tables[0] = tables[1] = tables[2] = &standard_normal_quantiles();
      break;
    case Kind::Laplace:
      offset = draw_uniform(mean_) * 255.0;
      scale = draw_uniform(spread_) * 255.0;
      for (int k = 0; k < 256; ++k) {
        const double u = (k + 0.5) / 256 - 0.5;
        // Fills the standard Laplace inverse CDF at the midpoints. k = 255 gives u ≈ 0.498 and a
        // value of about 5.5; negative u mirrors the value.
        drawn[k] = static_cast<float>(-std::copysign(1.0, u) * std::log(1 - 2 * std::abs(u)));
      }
      break;
    case Kind::Beta: {
      drawn = beta_quantiles(draw_uniform(alpha_), draw_uniform(beta_));
      const double spread = draw_uniform(spread_);
      // Maps the beta quantiles from [0, 1] onto [-1, 1], so the spread scales noise centred on
      // zero.
      for (float& value : drawn) value = value * 2 - 1;  // onto [-1, 1]
      scale = spread * 255.0;
      break;
    }
  }

  // The constant mode ignores approximation: it draws no noise field.
  if (spatial_ == Spatial::Constant) {
    double shifts[3];
    for (int c = 0; c < 3; ++c) {
      // Draws one quantile per channel, so every pixel of a channel shifts by the same amount.
      shifts[c] = (*tables[c])[static_cast<std::size_t>(draw_int(0, 255))] * scale + offset;
    }
    return map_values(image,
                      channel_value_table(3, [&shifts](int c, int v) { return v + shifts[c]; }));
  }
  cv::RNG rng = bulk_generator();
  const bool shared = spatial_ == Spatial::Shared;
  // A 16-bit signed table holds negative noise and values beyond ±255. Shared mode needs only one
  // column, because one value serves all channels.
  const cv::Mat lut = quantile_lut(tables, shared ? 1 : 3, scale, offset, CV_16S);
  // For example, 640 x 480 at 0.5 samples 320 x 240. The max with 1 keeps at least one sample on
  // tiny images.
  const cv::Size size =
      approximation_ == 1.0
          ? image.size()
          : cv::Size(std::max(1, static_cast<int>(std::lround(image.cols * approximation_))),
                     std::max(1, static_cast<int>(std::lround(image.rows * approximation_))));
  // Per-thread working copies: fresh image-sized buffers cost page faults.
  thread_local cv::Mat picked, enlarged, repeated;
  draw_from_quantiles(size, shared ? 1 : 3, lut, rng, picked);
  const cv::Mat* noise = &picked;
  if (size != image.size()) {
    // Bilinear enlargement interpolates between the coarse samples, so lower approximation gives
    // smoother noise.
    cv::resize(picked, enlarged, image.size(), 0, 0, cv::INTER_LINEAR);
    noise = &enlarged;
  }
  if (shared) {
    repeated.create(image.size(), CV_16SC3);
    // Copies source channel 0 into output channels 0, 1 and 2, so all three channels get identical
    // noise.
    const int pairs[] = {0, 0, 0, 1, 0, 2};
    cv::mixChannels(noise, 1, &repeated, 1, pairs, 3);
    noise = &repeated;
  }
  cv::Mat out;
  // The 8-bit output type makes the sum saturate: 250 + 20 gives 255 and 5 - 20 gives 0.
  cv::add(image, *noise, out, cv::noArray(), CV_8U);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
