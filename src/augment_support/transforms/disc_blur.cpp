/*
 * Computes the mean over a disc around each pixel, using running sums. The image is padded by
 * radius into thread-local scratch with a reflected border. The disc's columns are grouped by
 * their half height, and one running column sum per height is kept over the padded rows. These
 * sums are filled at row 0 and then slid down one row at a time. For each output row, 2 * radius +
 * 1 column sums at shifted offsets are added into 32-bit disc sums, and these are divided by the
 * disc's area and rounded. The inner loops run through core::VectorKernel over a whole row of
 * interleaved channel bytes.
 */
#include "augment_support/transforms/disc_blur.hpp"

#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "augment_support/transforms/vector_clones.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// Buffers reused across calls on one thread.
struct Scratch {
  cv::Mat padded;
  // 16 bits are enough: the largest sum is 257 values of 255, which is exactly 65535.
  std::vector<std::vector<std::uint16_t>> column_sums;  // one per distinct height
  std::vector<std::uint32_t> disc_sums;
};

// Half the height of the disc's column at horizontal offset t.
int column_half_height(int radius, int t) {
  // For example, radius 3 and t = 2 give floor(sqrt(5)) = 2.
  return static_cast<int>(std::floor(std::sqrt(static_cast<double>(radius * radius - t * t))));
}

void add_row(std::uint16_t* __restrict sums, const std::uint8_t* __restrict row,
             std::size_t length) {
  for_each_index(length,
                 [=](std::size_t i) { sums[i] = static_cast<std::uint16_t>(sums[i] + row[i]); });
}

void slide_rows(std::uint16_t* __restrict sums, const std::uint8_t* __restrict entering,
                const std::uint8_t* __restrict leaving, std::size_t length) {
  for_each_index(length, [=](std::size_t i) {
    // The arithmetic is done in int and then narrowed; the result is a true window sum and never
    // exceeds 65535.
    sums[i] = static_cast<std::uint16_t>(sums[i] + entering[i] - leaving[i]);
  });
}

void add_column(std::uint32_t* __restrict disc, const std::uint16_t* __restrict column,
                std::size_t length) {
  for_each_index(length, [=](std::size_t i) { disc[i] += column[i]; });
}

void write_means(std::uint8_t* __restrict out, const std::uint32_t* __restrict disc,
                 std::size_t length, float inverse_area) {
  for_each_index(length, [=](std::size_t i) {
    // Adding 0.5 before the truncating cast rounds to the nearest value.
    out[i] = static_cast<std::uint8_t>(static_cast<float>(disc[i]) * inverse_area + 0.5F);
  });
}

}  // namespace

cv::Mat disc_blur(const cv::Mat& image, int radius) {
  cv::Mat out;
  disc_blur(image, out, radius);
  return out;
}

void disc_blur(const cv::Mat& image, cv::Mat& out, int radius) {
  CV_Assert(image.depth() == CV_8U && image.channels() <= 4);
  CV_Assert(radius >= 0 && radius <= kLargestDiscRadius);
  thread_local Scratch scratch;
  cv::copyMakeBorder(image, scratch.padded, radius, radius, radius, radius,
                     cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
  const cv::Mat& padded = scratch.padded;
  const int channels = image.channels();
  const std::size_t padded_length = static_cast<std::size_t>(padded.cols) * channels;
  const std::size_t out_length = static_cast<std::size_t>(image.cols) * channels;

  // Columns of one height share their running sum.
  std::vector<int> heights;                // distinct half heights, falling
  std::vector<int> height_of(radius + 1);  // offset |t| -> index into heights
  int area = 0;
  // For radius 2: t = 0, 1, 2 give half heights 2, 1, 0, so heights is [2, 1, 0] and area = 5 + 2
  // * 3 + 2 * 1 = 13 disc pixels.
  for (int t = 0; t <= radius; ++t) {
    const int h = column_half_height(radius, t);
    // Half heights never rise as t grows, so comparing with the last entry is enough to remove
    // repeats.
    if (heights.empty() || heights.back() != h) heights.push_back(h);
    height_of[t] = static_cast<int>(heights.size()) - 1;
    area += (t == 0 ? 1 : 2) * (2 * h + 1);
  }
  scratch.column_sums.resize(heights.size());
  // Cleared on every call, because row 0 builds the sums from zero.
  for (auto& sums : scratch.column_sums) sums.assign(padded_length, 0);
  scratch.disc_sums.resize(out_length);
  const float inverse_area = 1.0F / static_cast<float>(area);

  out.create(image.size(), image.type());
  for (int y = 0; y < image.rows; ++y) {
    const int centre = y + radius;  // the output row's row in `padded`
    for (std::size_t k = 0; k < heights.size(); ++k) {
      std::uint16_t* sums = scratch.column_sums[k].data();
      const int h = heights[k];
      if (y == 0) {
        // On the first row each sum covers the 2h + 1 padded rows centred on the output row.
        for (int dy = -h; dy <= h; ++dy)
          core::VectorKernel<&add_row>::run(sums, padded.ptr<std::uint8_t>(centre + dy),
                                            padded_length);
      } else {
        // On later rows the window moves down by one: row centre + h enters and row centre - h -
        // 1, the previous top, leaves.
        core::VectorKernel<&slide_rows>::run(sums, padded.ptr<std::uint8_t>(centre + h),
                                             padded.ptr<std::uint8_t>(centre - h - 1),
                                             padded_length);
      }
    }
    std::uint32_t* disc = scratch.disc_sums.data();
    // The disc sums are rebuilt from zero for each output row.
    std::fill(disc, disc + out_length, 0U);
    for (int t = -radius; t <= radius; ++t) {
      const std::uint16_t* column = scratch.column_sums[height_of[std::abs(t)]].data();
      // Offset t reads the column sums shifted by radius + t pixels; the radius-wide padding keeps
      // every read inside the row.
      core::VectorKernel<&add_column>::run(
          disc, column + static_cast<std::size_t>(radius + t) * channels, out_length);
    }
    core::VectorKernel<&write_means>::run(out.ptr<std::uint8_t>(y), disc, out_length, inverse_area);
  }
}

}  // namespace orvane_data_processing::augment_transforms
