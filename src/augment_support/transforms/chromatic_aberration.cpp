#include "augment_support/transforms/chromatic_aberration.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/vector_clones.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

double with_sign_of(double value, double sign_source) {
  return std::copysign(std::abs(value), sign_source);
}

// One row of the sampling maps of a radial distortion (k1, k2) about
// (cx, cy): a point moves along its radius by 1 + k1 r^2 + k2 r^4, with r
// measured in image widths across and heights down.
void distortion_row(float* __restrict map_x, float* __restrict map_y,
                    const float* __restrict across, const float* __restrict across_squared,
                    float down, float down_squared, float k1, float k2, float cx, float cy,
                    int width) {
  for_each_index(static_cast<std::size_t>(width), [=](std::size_t x) {
    const float r2 = across_squared[x] + down_squared;
    const float factor = 1.0F + r2 * (k1 + k2 * r2);
    map_x[x] = cx + across[x] * factor;
    map_y[x] = cy + down * factor;
  });
}

// Channel `channel` of `image`, sampled at the radial distortion (k1, k2)
// of a camera whose focal lengths are the image's width and height, into
// the same channel of `out`.
void distort_channel(const cv::Mat& image, cv::Mat& out, int channel, double k1, double k2,
                     int interpolation) {
  const int width = image.cols, height = image.rows;
  const float cx = width / 2.0F, cy = height / 2.0F;
  std::vector<float> across(static_cast<std::size_t>(width)), across_squared(across.size());
  for (int x = 0; x < width; ++x) {
    across[static_cast<std::size_t>(x)] = x - cx;
    const float u = (x - cx) / width;
    across_squared[static_cast<std::size_t>(x)] = u * u;
  }
  thread_local cv::Mat map_x, map_y, plane, moved;  // per-thread working copies
  cv::extractChannel(image, plane, channel);
  moved.create(image.size(), CV_8U);
  // remap has no area interpolation; it stands for linear there.
  const int mode = interpolation == cv::INTER_AREA ? cv::INTER_LINEAR : interpolation;
  // In strips of rows, so that the maps stay in the cache.
  constexpr int kStrip = 16;
  for (int top = 0; top < height; top += kStrip) {
    const int rows = std::min(kStrip, height - top);
    map_x.create(rows, width, CV_32F);
    map_y.create(rows, width, CV_32F);
    for (int r = 0; r < rows; ++r) {
      const int y = top + r;
      const float v = (y - cy) / height;
      core::VectorKernel<&distortion_row>::run(
          map_x.ptr<float>(r), map_y.ptr<float>(r), across.data(), across_squared.data(), y - cy,
          v * v, static_cast<float>(k1), static_cast<float>(k2), cx, cy, width);
    }
    cv::Mat target = moved.rowRange(top, top + rows);
    cv::remap(plane, target, map_x, map_y, mode, cv::BORDER_REFLECT_101);
  }
  cv::insertChannel(moved, out, channel);
}

}  // namespace

const Declaration& ChromaticAberration::declaration() {
  static const Declaration declaration{
      "ChromaticAberration",
      {{"primary_distortion_limit", ParamKind::Any, Json::array({-0.02, 0.02}),
        "range of the quadratic radial distortion, or x for [-x, x]"},
       {"secondary_distortion_limit", ParamKind::Any, Json::array({-0.05, 0.05}),
        "range of the quartic radial distortion, or x for [-x, x]"},
       {"mode", ParamKind::Text, "green_purple",
        "'green_purple' (red and blue move alike), 'red_blue' (they move apart) or 'random'"},
       {"interpolation", ParamKind::Integer, 1,
        "OpenCV interpolation: 0 nearest, 1 linear, 2 cubic, 3 area, 4 Lanczos"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Colour fringes towards the edges: the red and blue channels distorted radially, green "
      "kept."};
  return declaration;
}

ChromaticAberration::ChromaticAberration(const Json& keywords)
    : Transform(declaration(), keywords) {
  primary_ = read_ordered_limit("primary_distortion_limit");
  require_within(primary_, -1, 1, "primary_distortion_limit");
  secondary_ = read_ordered_limit("secondary_distortion_limit");
  require_within(secondary_, -1, 1, "secondary_distortion_limit");
  mode_ =
      static_cast<Mode>(read_choice(param("mode"), "mode", {"green_purple", "red_blue", "random"}));
  const long long interpolation = param("interpolation").get<long long>();
  if (interpolation < 0 || interpolation > 4) {
    throw ValueError("interpolation must be an OpenCV interpolation from 0 to 4");
  }
  interpolation_ = static_cast<int>(interpolation);
}

cv::Mat ChromaticAberration::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const double red_primary = draw_uniform(primary_);
  const double red_secondary = with_sign_of(draw_uniform(secondary_), red_primary);
  double blue_primary = draw_uniform(primary_);
  double blue_secondary = with_sign_of(draw_uniform(secondary_), blue_primary);
  Mode mode = mode_;
  if (mode == Mode::Random) mode = random_source().chance(0.5) ? Mode::GreenPurple : Mode::RedBlue;
  // Red and blue bent the same way leave green fringes against purple ones;
  // bent apart, red fringes against blue.
  const double sign = mode == Mode::GreenPurple ? red_primary : -red_primary;
  blue_primary = with_sign_of(blue_primary, sign);
  blue_secondary = with_sign_of(blue_secondary, sign);
  cv::Mat out = image.clone();
  distort_channel(image, out, 0, red_primary, red_secondary, interpolation_);
  distort_channel(image, out, 2, blue_primary, blue_secondary, interpolation_);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
