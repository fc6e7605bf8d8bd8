#include "augment_support/transforms/he_stain.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// Optical density direction (RGB) of haematoxylin and of eosin.
struct StainPair {
  const char* name;
  cv::Vec3d haematoxylin;
  cv::Vec3d eosin;
};

const std::array<StainPair, 8> kPresets = {{
    {"ruifrok", {0.644, 0.717, 0.267}, {0.093, 0.954, 0.283}},
    {"macenko", {0.5626, 0.7201, 0.4062}, {0.2159, 0.8012, 0.5581}},
    {"standard", {0.65, 0.70, 0.29}, {0.07, 0.99, 0.11}},
    {"high_contrast", {0.55, 0.88, 0.11}, {0.12, 0.86, 0.49}},
    {"h_heavy", {0.75, 0.61, 0.25}, {0.04, 0.93, 0.36}},
    {"e_heavy", {0.60, 0.75, 0.28}, {0.17, 0.95, 0.25}},
    {"dark", {0.78, 0.55, 0.28}, {0.09, 0.97, 0.21}},
    {"light", {0.57, 0.71, 0.38}, {0.15, 0.89, 0.42}},
}};

// Pixels brighter than this (gray, 0 to 255) count as background.
constexpr double kBackgroundGray = 0.85 * 255;
// Pixels of less optical density in any channel carry too little stain to
// estimate from.
constexpr double kLeastDensity = 0.15;

// The optical density of value v: -ln((v + 1) / 256), 0 for white.
double density(int v) {
  return -std::log((v + 1) / 256.0);
}

cv::Vec3d unit(const cv::Vec3d& v) {
  const double length = cv::norm(v);
  return length > 0 ? v / length : v;
}

// Macenko's estimate: the stained pixels' densities span a plane; the two
// stains are the directions at the 1st and 99th percentile of the angle
// within it. The one with more red density is haematoxylin (it is blue).
bool estimate_stains(const cv::Mat& rgb, StainPair& stains) {
  std::array<double, 256> table{};
  for (int v = 0; v < 256; ++v) table[v] = density(v);
  std::vector<cv::Vec3d> samples;
  // Every second pixel each way is plenty for a 3x3 covariance.
  for (int y = 0; y < rgb.rows; y += 2) {
    const uchar* row = rgb.ptr<uchar>(y);
    for (int x = 0; x < rgb.cols; x += 2) {
      const cv::Vec3d od(table[row[3 * x]], table[row[3 * x + 1]], table[row[3 * x + 2]]);
      if (od[0] > kLeastDensity && od[1] > kLeastDensity && od[2] > kLeastDensity) {
        samples.push_back(od);
      }
    }
  }
  if (samples.size() < 16) return false;
  cv::Mat data(static_cast<int>(samples.size()), 3, CV_64F, samples.data());
  cv::Mat covariance, mean;
  cv::calcCovarMatrix(data, covariance, mean, cv::COVAR_NORMAL | cv::COVAR_ROWS);
  cv::Mat eigenvalues, eigenvectors;
  cv::eigen(covariance, eigenvalues, eigenvectors);
  const cv::Vec3d first(eigenvectors.ptr<double>(0)), second(eigenvectors.ptr<double>(1));
  std::vector<double> angles;
  angles.reserve(samples.size());
  for (const cv::Vec3d& od : samples) angles.push_back(std::atan2(od.dot(second), od.dot(first)));
  const auto percentile = [&angles](double fraction) {
    auto position = angles.begin() + static_cast<std::ptrdiff_t>(fraction * (angles.size() - 1));
    std::nth_element(angles.begin(), position, angles.end());
    return *position;
  };
  const double low = percentile(0.01), high = percentile(0.99);
  cv::Vec3d a = unit(first * std::cos(low) + second * std::sin(low));
  cv::Vec3d b = unit(first * std::cos(high) + second * std::sin(high));
  // Densities are positive; an eigenvector may point the other way.
  if (a[0] + a[1] + a[2] < 0) a = -a;
  if (b[0] + b[1] + b[2] < 0) b = -b;
  if (a[0] < b[0]) std::swap(a, b);
  stains = {"estimated", a, b};
  return std::abs(a.dot(b)) < 0.999;  // two distinct directions
}

}  // namespace

const Declaration& HEStain::declaration() {
  static const Declaration declaration{
      "HEStain",
      {{"method", ParamKind::Text, "random_preset",
        "'preset', 'random_preset', or 'macenko' / 'vahadane' (both estimate the stains from "
        "the image by Macenko's method)"},
       {"preset", ParamKind::Any, nullptr,
        "stain preset for method 'preset': 'ruifrok', 'macenko', 'standard', 'high_contrast', "
        "'h_heavy', 'e_heavy', 'dark' or 'light'"},
       {"intensity_scale_range", ParamKind::Any, Json::array({0.7, 1.3}),
        "range of the factor on each stain's amount"},
       {"intensity_shift_range", ParamKind::Any, Json::array({-0.2, 0.2}),
        "range of the shift of each stain's amount"},
       {"augment_background", ParamKind::Boolean, false, "change the bright background too"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Haematoxylin and eosin stain augmentation: the amounts of both stains, separated by "
      "colour deconvolution, scaled and shifted at random."};
  return declaration;
}

HEStain::HEStain(const Json& keywords) : Transform(declaration(), keywords) {
  const std::size_t method =
      read_choice(param("method"), "method", {"preset", "random_preset", "macenko", "vahadane"});
  method_ = method == 0 ? Method::Preset : method == 1 ? Method::RandomPreset : Method::Estimate;
  if (method_ == Method::Preset) {
    if (param("preset").is_null()) throw ValueError("method 'preset' needs a preset name");
    preset_ = static_cast<int>(read_choice(param("preset"), "preset",
                                           {"ruifrok", "macenko", "standard", "high_contrast",
                                            "h_heavy", "e_heavy", "dark", "light"}));
  }
  scale_ = read_ordered_range("intensity_scale_range");
  require_within(scale_, 0, 100, "intensity_scale_range");
  shift_ = read_ordered_range("intensity_shift_range");
  require_within(shift_, -10, 10, "intensity_shift_range");
  augment_background_ = param("augment_background").get<bool>();
}

cv::Mat HEStain::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  StainPair stains = kPresets[static_cast<std::size_t>(preset_)];
  if (method_ == Method::RandomPreset) {
    stains = kPresets[static_cast<std::size_t>(
        draw_int(0, static_cast<long long>(kPresets.size()) - 1))];
  } else if (method_ == Method::Estimate && !estimate_stains(image, stains)) {
    stains = kPresets[0];  // too little stain to estimate: the reference stains
  }
  // Density d (a row of 3) = c S, with the stain matrix S holding the
  // haematoxylin, eosin and residual directions as rows (the residual
  // orthogonal to both, so that S is invertible and whatever no stain
  // explains is kept). New amounts c diag(scale) + shift, with scale 1 and
  // shift 0 for the residual, give d S^-1 diag(scale) S + shift S: one
  // affine map of d.
  const cv::Vec3d h = unit(stains.haematoxylin), e = unit(stains.eosin);
  const cv::Vec3d residual = unit(h.cross(e));
  const cv::Matx33d s(h[0], h[1], h[2], e[0], e[1], e[2], residual[0], residual[1], residual[2]);
  const cv::Matx33d scale = cv::Matx33d::diag({draw_uniform(scale_), draw_uniform(scale_), 1.0});
  const cv::Matx13d shift(draw_uniform(shift_), draw_uniform(shift_), 0.0);
  const cv::Matx33d linear = s.inv() * scale * s;  // applied as d * linear
  const cv::Matx13d offset = shift * s;
  // cv::transform wants new = M [d; 1], with the density negated for exp.
  cv::Matx34f to_negative_density;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) to_negative_density(r, c) = static_cast<float>(-linear(c, r));
    to_negative_density(r, 3) = static_cast<float>(-offset(0, r));
  }
  cv::Mat density_table(1, 256, CV_32F);
  for (int v = 0; v < 256; ++v) density_table.ptr<float>()[v] = static_cast<float>(density(v));

  // In strips of rows, so that the float copy stays in the cache.
  constexpr int kStrip = 16;
  thread_local cv::Mat field;  // per-thread working copy
  cv::Mat out(image.size(), image.type());
  for (int top = 0; top < image.rows; top += kStrip) {
    const cv::Range rows(top, std::min(top + kStrip, image.rows));
    cv::LUT(image.rowRange(rows), density_table, field);
    cv::transform(field, field, to_negative_density);
    cv::exp(field, field);
    cv::Mat target = out.rowRange(rows);
    field.convertTo(target, CV_8U, 256.0, -1.0);  // v = 256 exp(-d) - 1
  }
  if (!augment_background_) {
    thread_local cv::Mat gray, background;
    cv::cvtColor(image, gray, cv::COLOR_RGB2GRAY);
    cv::compare(gray, kBackgroundGray, background, cv::CMP_GT);
    image.copyTo(out, background);
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
