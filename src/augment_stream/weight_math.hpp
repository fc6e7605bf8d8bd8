#pragma once
// The numbers behind the probability manager, as plain functions: the
// softmax and clamp of the weights, the binomial coefficient of the retry
// budget and the weighted draw of a step.

#include <cstdint>
#include <span>
#include <vector>

namespace orvane_data_processing::augment_stream {

// exp(x_i) / sum_j exp(x_j), one output per input, in order. The largest
// input is subtracted before exponentiating, so large inputs cannot
// overflow. An empty input gives an empty output.
std::vector<double> softmax(std::span<const double> values);

// `p` capped at `prob_max` first, then raised to at least `prob_min`: when
// the bounds cross, every weight becomes `prob_min`.
double clamp_weight(double p, double prob_min, double prob_max);

// C(n, k): 0 for k > n, saturating at INT64_MAX instead of overflowing.
// ValueError for a negative n or k.
std::int64_t binomial(std::int64_t n, std::int64_t k);

// What one weight update knows of a pool step.
struct StepUsage {
  double weight = 0.0;
  std::int64_t usage = 0;                 // uses of the step's name
  bool in_underused_combination = false;  // see UsageStatistics
};

// The weights after one usage-driven adjustment, before the softmax: each
// gains step x (1 - usage / max(A, 1)), where A = total_usage / pool size
// (1 while nothing is used), and step / 2 once when it belongs to an
// under-used combination. `total_usage` counts every use of every name once.
std::vector<double> usage_adjusted_weights(std::span<const StepUsage> steps,
                                           std::int64_t total_usage, double step);

// The index drawn for `u` in [0, 1) with probability proportional to
// `weights`: the first whose running total exceeds u x total. ValueError
// when the total is not above zero or not finite (NaN or infinite weights).
std::size_t weighted_index(std::span<const double> weights, double u);

}  // namespace orvane_data_processing::augment_stream
