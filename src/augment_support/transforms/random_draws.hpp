#pragma once
// Random draws of the transforms. Scalar draws go to the process-wide random
// source one by one; bulk noise fields come from a generator that is seeded
// from that source once per call, so seeding the source in tests repeats the
// noise and no thread shares the fast generator.

#include <opencv2/core.hpp>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"

namespace orvane_data_processing::augment_transforms {

// Uniform in [low, high] (either order; equal ends give that value).
double draw_uniform(const Range& range);
// Uniform integer in [low, high], either order.
long long draw_int(long long low, long long high);
// One of `options` (not empty), each equally likely.
template <typename T>
const T& draw_choice(const std::vector<T>& options) {
  return options[static_cast<std::size_t>(draw_int(0, static_cast<long long>(options.size()) - 1))];
}
// A fast generator for a whole field of draws.
cv::RNG bulk_generator();

}  // namespace orvane_data_processing::augment_transforms
