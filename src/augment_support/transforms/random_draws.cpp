#include "augment_support/transforms/random_draws.hpp"

#include "core/random.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_transforms {

double draw_uniform(const Range& range) {
  if (range.low == range.high) return range.low;
  return odp::random_source().uniform(range.low, range.high);
}

long long draw_int(long long low, long long high) {
  if (low == high) return low;
  return odp::random_source().uniform_int(low, high);
}

cv::RNG bulk_generator() {
  const std::uint64_t seed = odp::random_source().with_engine(
      [](auto& engine) { return static_cast<std::uint64_t>(engine()); });
  // cv::RNG treats a zero state as a fixed constant; any other seed is used as is.
  return cv::RNG(seed == 0 ? 1 : seed);
}

}  // namespace orvane_data_processing::augment_transforms
