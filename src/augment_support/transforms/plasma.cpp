/*
 * Builds a random cloud field by the diamond-square method on a square float grid, rescales it to
 * 0..1 and resizes it to the caller's size. The grid is a per-thread buffer that is rewritten on
 * every call. read_plasma_shape checks the two pattern parameters the plasma transforms share.
 */
#include "augment_support/transforms/plasma.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/param_readers.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

void plasma_field(cv::Size size, int resolution, int cells, double roughness, cv::RNG& rng,
                  cv::Mat& field) {
  CV_Assert(resolution >= 1 && cells >= 1 && roughness > 0);
  int step = 1;
  while (step * cells < resolution) step *= 2;
  const int side = step * cells + 1;
  thread_local cv::Mat grid;  // per-thread working copy
  grid.create(side, side, CV_32F);
  for (int y = 0; y < side; y += step) {
    float* row = grid.ptr<float>(y);
    for (int x = 0; x < side; x += step) row[x] = rng.uniform(0.0F, 1.0F);
  }
  // Each halving of the step shrinks the random displacement by
  // 2^(-1 / roughness): a rough pattern keeps strong small-scale detail.
  const float shrink = static_cast<float>(std::pow(2.0, -1.0 / roughness));
  float amplitude = 0.5F;
  const auto at = [](int y, int x) -> float& { return grid.ptr<float>(y)[x]; };
  // Each pass halves the step until it is 1. If the step starts at 1 (resolution <= cells), only
  // the anchors remain and the resize interpolates between them.
  for (; step > 1; step /= 2, amplitude *= shrink) {
    const int half = step / 2;
    // Diamond step: the centre of every square from its four corners.
    for (int y = half; y < side; y += step) {
      for (int x = half; x < side; x += step) {
        const float mean = 0.25F * (at(y - half, x - half) + at(y - half, x + half) +
                                    at(y + half, x - half) + at(y + half, x + half));
        at(y, x) = mean + rng.uniform(-amplitude, amplitude);
      }
    }
    // Square step: the middle of every edge from its (up to four) neighbours.
    for (int y = 0; y < side; y += half) {
      // Rows on the coarse lattice start at half and rows between them start at 0, so only edge
      // midpoints are filled. Points on the border average three neighbours.
      for (int x = (y / half) % 2 == 0 ? half : 0; x < side; x += step) {
        float sum = 0;
        int count = 0;
        if (y >= half) sum += at(y - half, x), ++count;
        if (y + half < side) sum += at(y + half, x), ++count;
        if (x >= half) sum += at(y, x - half), ++count;
        if (x + half < side) sum += at(y, x + half), ++count;
        at(y, x) = sum / static_cast<float>(count) + rng.uniform(-amplitude, amplitude);
      }
    }
  }
  double low = 0, high = 0;
  cv::minMaxLoc(grid, &low, &high);
  // Min is rescaled to 0 and max to 1, since the displacements can carry values outside 0..1. A
  // flat grid gets a span of 1e-9 instead of a division by zero.
  const double span = std::max(high - low, 1e-9);
  grid.convertTo(grid, CV_32F, 1.0 / span, -low / span);
  cv::resize(grid, field, size, 0, 0, cv::INTER_LINEAR);
}

// Both checks throw ValueError. Roughness is also capped at 1000, and a NaN roughness fails the
// negated test.
PlasmaShape read_plasma_shape(const Json& plasma_size, const Json& roughness) {
  const long long resolution = read_int(plasma_size, "plasma_size");
  if (resolution < 1 || resolution > 4096) {
    throw ValueError("plasma_size must lie between 1 and 4096");
  }
  const double rough = read_number(roughness, "roughness");
  if (!(rough > 0 && rough <= 1000)) throw ValueError("roughness must lie in (0, 1000]");
  return {static_cast<int>(resolution), rough};
}

}  // namespace orvane_data_processing::augment_transforms
