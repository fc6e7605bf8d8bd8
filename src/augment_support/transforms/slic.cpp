/*
 * Computes SLIC superpixels for an 8-bit RGB image. It converts the image to float Lab and seeds
 * centres on a square grid whose step comes from the requested segment count. It then runs ten
 * rounds: each centre claims the pixels in its window that are closer to it than to any earlier
 * centre, and every centre then moves to the mean of its members. Labels are indices into the
 * centre list, so the returned count is the number of seeds, including centres that end with no
 * pixels.
 */
#include "augment_support/transforms/slic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace orvane_data_processing::augment_transforms {

namespace {

constexpr int kIterations = 10;

struct Centre {
  float l, a, b, x, y;
};

}  // namespace

cv::Mat slic_segments(const cv::Mat& rgb, int segments, double compactness, int& count) {
  CV_Assert(rgb.type() == CV_8UC3 && segments >= 1);
  cv::Mat lab;
  rgb.convertTo(lab, CV_32F, 1.0 / 255);
  cv::cvtColor(lab, lab, cv::COLOR_RGB2Lab);  // L 0..100, a and b about -128..127

  const int width = rgb.cols, height = rgb.rows;
  // The grid step is the side of a square of the average segment area; 640x480 with 100 segments
  // gives sqrt(3072), about 55.4, so the step is 55.
  const double spacing = std::max(1.0, std::sqrt(static_cast<double>(width) * height / segments));
  const int step = std::max(1, static_cast<int>(std::lround(spacing)));
  std::vector<Centre> centres;
  for (int y = step / 2; y < height; y += step) {
    for (int x = step / 2; x < width; x += step) {
      const float* px = lab.ptr<float>(y) + 3 * x;
      centres.push_back({px[0], px[1], px[2], static_cast<float>(x), static_cast<float>(y)});
    }
  }
  // When step / 2 reaches past a side, no grid point lands inside the image, so a single centre is
  // placed at the middle.
  if (centres.empty()) {
    const float* px = lab.ptr<float>(height / 2) + 3 * (width / 2);
    centres.push_back({px[0], px[1], px[2], width / 2.0F, height / 2.0F});
  }

  // Distance: colour^2 + (position / spacing)^2 * compactness^2.
  const float position_weight = static_cast<float>((compactness * compactness) / (step * step));
  cv::Mat labels(rgb.size(), CV_32S, cv::Scalar(0));
  cv::Mat distances(rgb.size(), CV_32F);
  std::vector<double> sums;
  std::vector<int> members;
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    // Distances reset each round because the centres moved. Labels keep their last value, so a
    // pixel outside every window keeps its old label, which starts at 0.
    distances.setTo(std::numeric_limits<float>::max());
    for (std::size_t k = 0; k < centres.size(); ++k) {
      const Centre& c = centres[k];
      const int x0 = std::max(0, static_cast<int>(c.x) - step);
      const int x1 = std::min(width, static_cast<int>(c.x) + step + 1);
      const int y0 = std::max(0, static_cast<int>(c.y) - step);
      const int y1 = std::min(height, static_cast<int>(c.y) + step + 1);
      for (int y = y0; y < y1; ++y) {
        const float* px = lab.ptr<float>(y);
        float* best = distances.ptr<float>(y);
        int* label = labels.ptr<int>(y);
        const float dy = y - c.y;
        for (int x = x0; x < x1; ++x) {
          const float dl = px[3 * x] - c.l, da = px[3 * x + 1] - c.a, db = px[3 * x + 2] - c.b;
          const float dx = x - c.x;
          const float d = dl * dl + da * da + db * db + (dx * dx + dy * dy) * position_weight;
          if (d < best[x]) {
            best[x] = d;
            label[x] = static_cast<int>(k);
          }
        }
      }
    }
    // Every centre moves to the mean of its members.
    sums.assign(centres.size() * 5, 0.0);
    members.assign(centres.size(), 0);
    for (int y = 0; y < height; ++y) {
      const float* px = lab.ptr<float>(y);
      const int* label = labels.ptr<int>(y);
      for (int x = 0; x < width; ++x) {
        double* sum = &sums[static_cast<std::size_t>(label[x]) * 5];
        sum[0] += px[3 * x];
        sum[1] += px[3 * x + 1];
        sum[2] += px[3 * x + 2];
        sum[3] += x;
        sum[4] += y;
        ++members[static_cast<std::size_t>(label[x])];
      }
    }
    for (std::size_t k = 0; k < centres.size(); ++k) {
      if (members[k] == 0) continue;
      const double* sum = &sums[k * 5];
      const double n = members[k];
      centres[k] = {static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n),
                    static_cast<float>(sum[2] / n), static_cast<float>(sum[3] / n),
                    static_cast<float>(sum[4] / n)};
    }
  }
  count = static_cast<int>(centres.size());
  return labels;
}

}  // namespace orvane_data_processing::augment_transforms
