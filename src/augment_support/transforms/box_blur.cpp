#include "augment_support/transforms/box_blur.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// 256 * 255 (plus the rounding bias) still fits a uint16 window sum;
// larger windows go to cv::blur, which switches to wider sums there.
constexpr int kMaxWindowArea = 256;

// The loops work on blocks of this many values with a fixed trip count, so
// GCC vectorises them even under its cautious -O2 cost model; the sum
// buffers are padded to whole blocks.
constexpr int kBlock = 16;

// cv::blur's 8-bit mean of a window of `area` values is the window sum
// plus a bias, divided by the area and capped at 255: the bias is area / 2,
// plus one when the area is a power of two (so a 2-wide window of zeros
// gives 1). The division is the exact 16-bit one by a run-time constant:
// t = high half of n * multiplier, q = (t + ((n - t) >> 1)) >> shift.
struct WindowMean {
  std::uint16_t bias;
  std::uint16_t multiplier;
  int shift;  // 0 to 7: ceil(log2(area)) - 1
};

WindowMean window_mean(int area) {
  int log2_ceil = 0;
  while ((1 << log2_ceil) < area) ++log2_ceil;
  const bool power_of_two = (1 << log2_ceil) == area;
  const std::uint32_t multiplier =
      (std::uint32_t{1} << 16) * static_cast<std::uint32_t>((1 << log2_ceil) - area) / area + 1;
  return {static_cast<std::uint16_t>(area / 2 + (power_of_two ? 1 : 0)),
          static_cast<std::uint16_t>(multiplier), log2_ceil - 1};
}

// Buffers reused across calls on one thread: the running column sums with
// room for the reflected borders, and the source columns of those borders.
struct Scratch {
  std::vector<std::uint16_t> column;
  std::vector<int> border_columns;
};

// The kernels, compiled for each instruction set by core::VectorKernel.

// column[i] += entering[i] - leaving[i]: the window moves one row down.
// `leaving` may be null while the first window fills.
void update_columns(std::uint16_t* __restrict column, const std::uint8_t* __restrict entering,
                    const std::uint8_t* __restrict leaving, int length) {
  int b = 0;
  if (leaving == nullptr) {
    for (; b + kBlock <= length; b += kBlock) {
      for (int i = 0; i < kBlock; ++i) {
        column[b + i] = static_cast<std::uint16_t>(column[b + i] + entering[b + i]);
      }
    }
    for (; b < length; ++b) column[b] = static_cast<std::uint16_t>(column[b] + entering[b]);
    return;
  }
  for (; b + kBlock <= length; b += kBlock) {
    for (int i = 0; i < kBlock; ++i) {
      column[b + i] = static_cast<std::uint16_t>(column[b + i] + entering[b + i] - leaving[b + i]);
    }
  }
  for (; b < length; ++b) {
    column[b] = static_cast<std::uint16_t>(column[b] + entering[b] - leaving[b]);
  }
}

// The means of one output row of `length` values: kernel_width column sums
// one pixel (`step` values) apart, then the rounding division.
// The final shift is a template argument, and the entry points are not
// inlined into one that computes the multiplier: either way GCC loses track
// that the values are 16-bit and widens the lanes to 32 bits. A non-zero
// Width fixes the kernel width, so the common small kernels run unrolled.
template <int Shift, int Width>
void row_means(const std::uint16_t* __restrict column, int length, int step, int kernel_width,
               WindowMean mean, std::uint8_t* __restrict out) {
  const int width = Width != 0 ? Width : kernel_width;
  for (int b = 0; b < length; b += kBlock) {
    std::uint16_t sums[kBlock];
    for (int i = 0; i < kBlock; ++i) {
      sums[i] = static_cast<std::uint16_t>(column[b + i] + mean.bias);
    }
    for (int k = 1; k < width; ++k) {
      const std::uint16_t* __restrict shifted = column + b + k * step;
      for (int i = 0; i < kBlock; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + shifted[i]);
    }
    std::uint8_t means[kBlock];
    for (int i = 0; i < kBlock; ++i) {
      const std::uint16_t n = sums[i];
      const auto t = static_cast<std::uint16_t>((std::uint32_t{n} * mean.multiplier) >> 16);
      const auto half = static_cast<std::uint16_t>(static_cast<std::uint16_t>(n - t) >> 1);
      const auto q = static_cast<std::uint16_t>(static_cast<std::uint16_t>(t + half) >> Shift);
      if constexpr (Shift == 0) {
        // Only an area of 2 reaches 256 (two white values); that stays 255.
        means[i] = static_cast<std::uint8_t>(q - (q >> 8));
      } else {
        means[i] = static_cast<std::uint8_t>(q);
      }
    }
    if (b + kBlock <= length) {
      std::memcpy(out + b, means, kBlock);
    } else {
      std::memcpy(out + b, means, static_cast<std::size_t>(length - b));
    }
  }
}

using core::InstructionSet;

using UpdateColumns = void (*)(std::uint16_t*, const std::uint8_t*, const std::uint8_t*, int);
using RowMeans = void (*)(const std::uint16_t*, int, int, int, WindowMean, std::uint8_t*);

template <InstructionSet Set, int Shift, int Width>
constexpr RowMeans kRowMeans = core::VectorKernel<&row_means<Shift, Width>>::template entry<Set>();

template <InstructionSet Set, int Shift>
void row_means_of_any_width(const std::uint16_t* column, int length, int step, int kernel_width,
                            WindowMean mean, std::uint8_t* out) {
  switch (kernel_width) {
    case 3:
      return kRowMeans<Set, Shift, 3>(column, length, step, kernel_width, mean, out);
    case 5:
      return kRowMeans<Set, Shift, 5>(column, length, step, kernel_width, mean, out);
    case 7:
      return kRowMeans<Set, Shift, 7>(column, length, step, kernel_width, mean, out);
    default:
      return kRowMeans<Set, Shift, 0>(column, length, step, kernel_width, mean, out);
  }
}

// Every instantiation of one instruction set, the row pass by final shift.
struct Kernels {
  UpdateColumns update_columns;
  std::array<RowMeans, 8> row_means_by_shift;

  void row_means(const std::uint16_t* column, int length, int step, int kernel_width,
                 WindowMean mean, std::uint8_t* out) const {
    row_means_by_shift[mean.shift](column, length, step, kernel_width, mean, out);
  }
};

template <InstructionSet Set, int... Shift>
constexpr Kernels kernels_of(std::integer_sequence<int, Shift...>) {
  return {core::VectorKernel<&update_columns>::template entry<Set>(),
          {&row_means_of_any_width<Set, Shift>...}};
}

template <InstructionSet Set>
constexpr Kernels kKernels = kernels_of<Set>(std::make_integer_sequence<int, 8>{});

const Kernels& kernels_of([[maybe_unused]] InstructionSet set) {
#if ODP_AVX2_KERNELS
  if (set == InstructionSet::avx2) return kKernels<InstructionSet::avx2>;
#endif
  return kKernels<InstructionSet::baseline>;
}

// Whether the fast path takes these inputs; the rest go to cv::blur.
bool covered(const cv::Mat& image, int kernel_width, int kernel_height) {
  return !image.empty() && image.depth() == CV_8U && image.channels() <= 4 && kernel_width >= 1 &&
         kernel_height >= 1 &&
         static_cast<long long>(kernel_width) * kernel_height <= kMaxWindowArea &&
         !image.isSubmatrix();
}

// The fast path, into an `out` that shares no pixels with `image`.
void blur_covered(const Kernels& kernels, const cv::Mat& image, cv::Mat& out, int kernel_width,
                  int kernel_height) {
  if (kernel_width == 1 && kernel_height == 1) {
    image.copyTo(out);
    return;
  }

  const int rows = image.rows;
  const int cols = image.cols;
  const int channels = image.channels();
  const int length = cols * channels;
  const int anchor_x = kernel_width / 2;
  const int anchor_y = kernel_height / 2;
  const int right_border = kernel_width - 1 - anchor_x;
  const int left = anchor_x * channels;
  const WindowMean mean = window_mean(kernel_width * kernel_height);

  // Vertical sums first, straight from the 8-bit rows, into a row with the
  // reflected borders on both sides (a sum of reflected pixels is the
  // reflected sum); then the horizontal window over that row.
  thread_local Scratch scratch;
  const int blocks = (length + kBlock - 1) / kBlock;
  scratch.column.assign(static_cast<std::size_t>(blocks) * kBlock +
                            static_cast<std::size_t>(kernel_width - 1) * channels,
                        0);
  scratch.border_columns.resize(static_cast<std::size_t>(anchor_x + right_border));
  for (int p = 0; p < anchor_x; ++p) {
    scratch.border_columns[p] = cv::borderInterpolate(p - anchor_x, cols, cv::BORDER_REFLECT_101);
  }
  for (int p = 0; p < right_border; ++p) {
    scratch.border_columns[anchor_x + p] =
        cv::borderInterpolate(cols + p, cols, cv::BORDER_REFLECT_101);
  }
  std::uint16_t* column = scratch.column.data();
  std::uint16_t* interior = column + left;
  const auto source_row = [&](int v) {
    return image.ptr<std::uint8_t>(cv::borderInterpolate(v, rows, cv::BORDER_REFLECT_101));
  };
  const auto fill_borders = [&] {
    for (int p = 0; p < anchor_x; ++p) {
      std::memcpy(column + p * channels, interior + scratch.border_columns[p] * channels,
                  channels * sizeof(std::uint16_t));
    }
    for (int p = 0; p < right_border; ++p) {
      std::memcpy(interior + length + p * channels,
                  interior + scratch.border_columns[anchor_x + p] * channels,
                  channels * sizeof(std::uint16_t));
    }
  };

  for (int v = -anchor_y; v < kernel_height - anchor_y; ++v) {
    kernels.update_columns(interior, source_row(v), nullptr, length);
  }
  out.create(image.size(), image.type());
  for (int y = 0; y < rows; ++y) {
    fill_borders();
    kernels.row_means(column, length, channels, kernel_width, mean, out.ptr<std::uint8_t>(y));
    if (y + 1 < rows) {
      kernels.update_columns(interior, source_row(y + kernel_height - anchor_y),
                             source_row(y - anchor_y), length);
    }
  }
}

void blur(const Kernels& kernels, const cv::Mat& image, cv::Mat& out, int kernel_width,
          int kernel_height) {
  if (!covered(image, kernel_width, kernel_height)) {
    cv::blur(image, out, cv::Size(kernel_width, kernel_height));
    return;
  }
  // The rows are read after output rows above them are written.
  if (out.data == image.data) {
    cv::Mat fresh;
    blur_covered(kernels, image, fresh, kernel_width, kernel_height);
    out = fresh;
    return;
  }
  blur_covered(kernels, image, out, kernel_width, kernel_height);
}

// Those of the widest set this CPU runs, picked on first use.
const Kernels& chosen_kernels() {
  static const Kernels& chosen = kernels_of(core::widest_instruction_set());
  return chosen;
}

}  // namespace

cv::Mat box_blur(const cv::Mat& image, int kernel_width, int kernel_height) {
  cv::Mat out;
  box_blur(image, out, kernel_width, kernel_height);
  return out;
}

void box_blur(const cv::Mat& image, cv::Mat& out, int kernel_width, int kernel_height) {
  blur(chosen_kernels(), image, out, kernel_width, kernel_height);
}

void box_blur(const cv::Mat& image, cv::Mat& out, int kernel_width, int kernel_height,
              core::InstructionSet set) {
  const std::vector<InstructionSet> usable = core::usable_instruction_sets();
  if (std::find(usable.begin(), usable.end(), set) == usable.end()) {
    throw ValueError("box_blur: this build or CPU has no kernels of the requested instruction set");
  }
  blur(kernels_of(set), image, out, kernel_width, kernel_height);
}

}  // namespace orvane_data_processing::augment_transforms
