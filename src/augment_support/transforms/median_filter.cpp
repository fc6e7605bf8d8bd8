#include "augment_support/transforms/median_filter.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "augment_support/transforms/vector_clones.hpp"

// cv::medianBlur is quick for 3x3 and 5x5 windows (sorting networks) but
// falls back to sliding histograms from 7x7 on, some 30 times slower. The
// 7x7 median here is exact and vectorised, built from comparator networks:
//
// 1. every column of 7 values is sorted (shared by the 7 windows that hold it);
// 2. neighbouring sorted columns are merged in pairs (shared again);
// 3. a window is two pairs merged (28 values) and a pair merged with one
//    column (21 values); its median, the 25th of 49, is the smallest of
//    max(a[i], b[25 - i]) over the split points i of the two sorted runs.
//
// Each comparator is a min and a max over 32 values at once.

namespace orvane_data_processing::augment_transforms {

namespace {

using Vec = std::uint8_t __attribute__((vector_size(32)));
constexpr int kLanes = 32;

// A comparator network on physical slots, and where each logical position
// of the sorted result ends up.
template <int Slots>
struct Network {
  std::array<std::pair<int, int>, Slots * Slots> exchanges{};
  int count = 0;
  std::array<int, Slots> slot{};
};

// The optimal 16-comparator network for 7 values.
constexpr Network<7> sort7_network() {
  Network<7> network;
  constexpr std::pair<int, int> kExchanges[] = {{0, 6}, {2, 3}, {4, 5}, {0, 2}, {1, 4}, {3, 6},
                                                {0, 1}, {2, 5}, {3, 4}, {1, 2}, {4, 6}, {2, 3},
                                                {4, 5}, {1, 2}, {3, 4}, {5, 6}};
  for (const auto& exchange : kExchanges) network.exchanges[network.count++] = exchange;
  for (int i = 0; i < 7; ++i) network.slot[i] = i;
  return network;
}

// Batcher's odd-even merge of two sorted runs padded to Half values each
// with +infinity: the first run holds First real values, the second Second.
// Comparators that touch a padding value are decided at compile time (a
// no-op, or a swap done by renaming slots), so only real ones remain.
template <int Half, int First, int Second>
class MergeBuilder {
 public:
  static constexpr int kSlots = 2 * Half;

  constexpr MergeBuilder() {
    for (int i = 0; i < kSlots; ++i) {
      network_.slot[i] = i;
      infinite_[i] = i < Half ? i >= First : i - Half >= Second;
    }
    merge(0, kSlots, 1);
  }
  constexpr const Network<kSlots>& network() const { return network_; }

 private:
  constexpr void merge(int low, int n, int stride) {
    const int step = stride * 2;
    if (step < n) {
      merge(low, n, step);
      merge(low + stride, n, step);
      for (int i = low + stride; i + stride < low + n; i += step) exchange(i, i + stride);
    } else {
      exchange(low, low + stride);
    }
  }
  constexpr void exchange(int i, int j) {
    if (infinite_[j]) return;  // the minimum is in place already
    if (infinite_[i]) {
      std::swap(network_.slot[i], network_.slot[j]);
      std::swap(infinite_[i], infinite_[j]);
      return;
    }
    network_.exchanges[network_.count++] = {network_.slot[i], network_.slot[j]};
  }

  Network<kSlots> network_{};
  std::array<bool, kSlots> infinite_{};
};

template <int Half, int First, int Second>
constexpr Network<2 * Half> merge_network() {
  return MergeBuilder<Half, First, Second>().network();
}

// The 0-1 principle: a network sorts every input when it sorts every input
// of zeros and ones (for a merge: every pair of sorted 0-1 runs).
template <int Slots>
constexpr bool sorts(const Network<Slots>& network, int first, int second, bool merge) {
  const int cases = merge ? (first + 1) * (second + 1) : 1 << first;
  for (int c = 0; c < cases; ++c) {
    std::array<int, Slots> values{};
    for (int i = 0; i < Slots; ++i) values[i] = 2;  // padding sorts last
    if (merge) {
      const int zeros_first = c % (first + 1), zeros_second = c / (first + 1);
      for (int i = 0; i < first; ++i) values[i] = i < zeros_first ? 0 : 1;
      for (int i = 0; i < second; ++i) values[Slots / 2 + i] = i < zeros_second ? 0 : 1;
    } else {
      for (int i = 0; i < first; ++i) values[i] = (c >> i) & 1;
    }
    for (int k = 0; k < network.count; ++k) {
      auto& [low, high] = network.exchanges[k];
      if (values[low] > values[high]) std::swap(values[low], values[high]);
    }
    for (int i = 0; i + 1 < first + second; ++i) {
      if (values[network.slot[i]] > values[network.slot[i + 1]]) return false;
    }
  }
  return true;
}

constexpr auto kSortColumn = sort7_network();
constexpr auto kMergePair = merge_network<8, 7, 7>();
constexpr auto kMergeFour = merge_network<16, 14, 14>();
constexpr auto kMergeThree = merge_network<16, 14, 7>();
static_assert(sorts(kSortColumn, 7, 0, false));
static_assert(sorts(kMergePair, 7, 7, true));
static_assert(sorts(kMergeFour, 14, 14, true));
static_assert(sorts(kMergeThree, 14, 7, true));

// Vectors pass by reference only: a 32-byte vector by value has a
// different calling convention in the two clones.
[[gnu::always_inline]] inline void load(Vec& v, const std::uint8_t* p) {
  std::memcpy(&v, p, sizeof v);
}

[[gnu::always_inline]] inline void store(std::uint8_t* p, const Vec& v) {
  std::memcpy(p, &v, sizeof v);
}

template <const auto& kNetwork, std::size_t N>
[[gnu::always_inline]] inline void run(std::array<Vec, N>& v) {
#pragma GCC unroll 128
  for (int k = 0; k < kNetwork.count; ++k) {
    const auto [low, high] = kNetwork.exchanges[k];
    const Vec a = v[low], b = v[high];
    v[low] = a < b ? a : b;
    v[high] = a < b ? b : a;
  }
}

// Per-thread planes of one output row: the sorted columns and the merged
// pairs, plane k holding the k-th smallest value of every position.
struct Planes {
  std::vector<std::uint8_t> columns;  // 7 planes
  std::vector<std::uint8_t> pairs;    // 14 planes
  std::vector<std::uint8_t> row;      // one output row, whole blocks
  std::size_t stride = 0;
};

// `padded` holds the image with 3 replicated rows above and below, 3
// replicated columns on the left and, on the right, enough to read whole
// blocks past the last window.
void median7_rows(const cv::Mat& padded, cv::Mat& out, Planes& planes) {
  const int channels = out.channels();
  const std::size_t row_bytes = static_cast<std::size_t>(out.cols) * channels;
  const std::size_t blocks = (row_bytes + kLanes - 1) / kLanes;
  const std::size_t pair_length = blocks * kLanes + 4 * channels;
  const std::size_t column_length = pair_length + channels;
  const std::size_t stride = planes.stride;

  for (int y = 0; y < out.rows; ++y) {
    for (std::size_t i = 0; i < column_length; i += kLanes) {
      std::array<Vec, 7> v;
      for (int k = 0; k < 7; ++k) load(v[k], padded.ptr<std::uint8_t>(y + k) + i);
      run<kSortColumn>(v);
      for (int k = 0; k < 7; ++k) store(&planes.columns[k * stride + i], v[kSortColumn.slot[k]]);
    }
    for (std::size_t i = 0; i < pair_length; i += kLanes) {
      std::array<Vec, 16> v;
      for (int k = 0; k < 7; ++k) {
        load(v[k], &planes.columns[k * stride + i]);
        load(v[8 + k], &planes.columns[k * stride + i + channels]);
      }
      run<kMergePair>(v);
      for (int k = 0; k < 14; ++k) store(&planes.pairs[k * stride + i], v[kMergePair.slot[k]]);
    }
    for (std::size_t block = 0; block < blocks; ++block) {
      const std::size_t j = block * kLanes;
      std::array<Vec, 32> a, b;
      for (int k = 0; k < 14; ++k) {
        load(a[k], &planes.pairs[k * stride + j]);
        load(a[16 + k], &planes.pairs[k * stride + j + 2 * channels]);
        load(b[k], &planes.pairs[k * stride + j + 4 * channels]);
      }
      for (int k = 0; k < 7; ++k) load(b[16 + k], &planes.columns[k * stride + j + 6 * channels]);
      run<kMergeFour>(a);
      run<kMergeThree>(b);
      // The 25th smallest of the 28 + 21 sorted values.
      Vec median = a[kMergeFour.slot[24]];
#pragma GCC unroll 32
      for (int i = 4; i <= 24; ++i) {
        const Vec& left = a[kMergeFour.slot[i - 1]];
        const Vec& right = b[kMergeThree.slot[24 - i]];
        const Vec larger = left < right ? right : left;
        median = larger < median ? larger : median;
      }
      store(&planes.row[j], median);
    }
    std::memcpy(out.ptr<std::uint8_t>(y), planes.row.data(), row_bytes);
  }
}

cv::Mat median7(const cv::Mat& image) {
  const int channels = image.channels();
  // Enough columns on the right for the column pass to read whole blocks.
  const int right = 3 + (3 * kLanes + 6 * channels) / channels + 1;
  thread_local cv::Mat padded;
  thread_local Planes planes;
  cv::copyMakeBorder(image, padded, 3, 3, 3, right, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
  const std::size_t row_bytes = static_cast<std::size_t>(image.cols) * channels;
  planes.stride = (row_bytes + 3 * kLanes + 8 * channels + kLanes - 1) / kLanes * kLanes;
  planes.columns.resize(7 * planes.stride);
  planes.pairs.resize(14 * planes.stride);
  planes.row.resize(planes.stride);
  cv::Mat out(image.size(), image.type());
  core::VectorKernel<&median7_rows>::run(padded, out, planes);
  return out;
}

}  // namespace

cv::Mat median_filter(const cv::Mat& image, int size) {
  CV_Assert(size >= 3 && size % 2 == 1);
  if (size == 7 && image.depth() == CV_8U && image.channels() <= 4) return median7(image);
  cv::Mat out;
  cv::medianBlur(image, out, size);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
