/*
 * Numeric helpers for step weights that share no state and hold no state between calls.
 * usage_adjusted_weights gives raw scores that softmax turns into probabilities. clamp_weight
 * bounds a single value. weighted_index draws from any non-negative weights, normalised or not.
 * binomial works on integers only and stays exact until a true overflow.
 */
#include "augment_stream/weight_math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/errors.hpp"
#include "core/json_writer.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {

std::vector<double> softmax(std::span<const double> values) {
  std::vector<double> out(values.size());
  if (values.empty()) return out;
  // Subtracting the maximum makes the largest term exp(0) = 1, so the sum is at least 1 and the
  // division below never divides by zero. Example: {1000, 1001} becomes exp(-1), exp(0), which
  // gives about 0.269 and 0.731.
  const double largest = *std::max_element(values.begin(), values.end());
  double sum = 0.0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    out[i] = std::exp(values[i] - largest);
    sum += out[i];
  }
  for (double& value : out) value /= sum;
  return out;
}

double clamp_weight(double p, double prob_min, double prob_max) {
  // Example: p = 0.9 within [0.1, 0.5] is capped to 0.5. With crossed bounds min 0.6 and max 0.4,
  // p is first capped to 0.4 and then raised to 0.6.
  const double capped = p < prob_max ? p : prob_max;
  return capped > prob_min ? capped : prob_min;
}

std::int64_t binomial(std::int64_t n, std::int64_t k) {
  if (n < 0) throw odp::ValueError("n must be a non-negative integer");
  if (k < 0) throw odp::ValueError("k must be a non-negative integer");
  if (k > n) return 0;
  // C(n, k) = C(n, n - k), so the loop runs over the smaller side: C(10, 8) takes 2 steps instead
  // of 8.
  k = std::min(k, n - k);
  // C(n, i + 1) = C(n, i) * (n - i) / (i + 1). With g = gcd(C(n, i), i + 1),
  // (i + 1) / g divides n - i, so the step divides before it multiplies and
  // stays exact; only a true overflow saturates.
  std::int64_t value = 1;
  for (std::int64_t i = 0; i < k; ++i) {
    // Trace of C(6, 2). At i = 0, g = gcd(1, 1) = 1, factor = 6 / 1 = 6, value = 6. At i = 1, g =
    // gcd(6, 2) = 2, factor = 5 / (2 / 2) = 5, value = (6 / 2) x 5 = 15.
    const std::int64_t g = std::gcd(value, i + 1);
    const std::int64_t factor = (n - i) / ((i + 1) / g);
    if (__builtin_mul_overflow(value / g, factor, &value)) {
      return std::numeric_limits<std::int64_t>::max();
    }
  }
  return value;
}

std::vector<double> usage_adjusted_weights(std::span<const StepUsage> steps,
                                           std::int64_t total_usage, double step) {
  // Example: usages {3, 1, 0} with total 4 over 3 steps give average 4/3. With step 0.3 the
  // weights gain -0.375, +0.075 and +0.3.
  const double average =
      total_usage > 0 ? static_cast<double>(total_usage) / static_cast<double>(steps.size()) : 1.0;
  // The floor of 1 stops a small average from inflating the ratio: an average of 0.5 divides by 1,
  // not 0.5.
  const double divisor = std::max(average, 1.0);
  std::vector<double> adjusted;
  adjusted.reserve(steps.size());
  for (const StepUsage& entry : steps) {
    double weight = entry.weight + step * (1.0 - static_cast<double>(entry.usage) / divisor);
    if (entry.in_underused_combination) weight += step * 0.5;
    adjusted.push_back(weight);
  }
  return adjusted;
}

std::size_t weighted_index(std::span<const double> weights, double u) {
  double total = 0.0;
  for (double weight : weights) total += weight;
  // The negated comparison also rejects a NaN total, because every comparison with NaN is false.
  if (!(total > 0.0) || !std::isfinite(total)) {
    throw odp::ValueError("weights must total a finite positive number, got " +
                          odp::format_float(total));
  }
  const double target = u * total;
  double running = 0.0;
  std::size_t last_positive = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    running += weights[i];
    // The strict comparison skips zero-weight entries. With {0, 2, 2} and u = 0, the target is 0;
    // index 0 only reaches 0, so index 1 is returned. With u = 0.5 the target is 2, and index 2 is
    // returned.
    if (running > target) return i;
    // The fallback index only ever points at a positive weight, so a target that rounds to the
    // total still lands on a drawable entry.
    if (weights[i] > 0.0) last_positive = i;
  }
  // u x total can round up to the total itself.
  return last_positive;
}

}  // namespace orvane_data_processing::augment_stream
