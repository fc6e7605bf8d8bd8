/*
 * Turns a blur's kernel-size parameter into a checked [low, high] range, writes that range back as
 * a two-item list, and draws odd sizes from it. A blur constructor calls read_kernel_sizes once
 * and keeps the result, then calls draw_odd_kernel_size on every apply.
 */
#include "augment_support/transforms/kernel_sizes.hpp"

#include <limits>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// Sizes past this are meaningless on any image and would overflow the
// arithmetic of the filters.
constexpr long long kLargestSize = 1 << 15;

}  // namespace

KernelSizes read_kernel_sizes(const Json& value, std::string_view name, int smallest,
                              int single_low) {
  // A single integer n fills only `high`, so it stands for [single_low, n].
  long long low = single_low, high = 0;
  if (value.is_array()) {
    if (value.size() != 2) {
      throw ValueError(std::string(name) + " must be an integer or [low, high], got " +
                       to_text(value));
    }
    low = read_int(value[0], name);
    high = read_int(value[1], name);
  } else {
    high = read_int(value, name);
  }
  // The `low > high` test also rejects a single n below single_low: blur_limit 2 with single_low 3
  // gives [3, 2] and throws.
  if (low < smallest || low > high || high > kLargestSize) {
    throw ValueError(std::string(name) + " must give kernel sizes of at least " +
                     std::to_string(smallest) + " with low <= high, got " + to_text(value));
  }
  return {static_cast<int>(low), static_cast<int>(high)};
}

Json kernel_sizes_json(const KernelSizes& sizes) {
  return Json::array({sizes.low, sizes.high});
}

int draw_odd_kernel_size(const KernelSizes& sizes) {
  // For [4, 9], first is 5 and last is 9, so draw_int(0, 2) picks 5, 7 or 9; for [4, 4], first 5
  // exceeds last 3, and 4 comes back.
  const int first = sizes.low % 2 == 1 ? sizes.low : sizes.low + 1;
  const int last = sizes.high % 2 == 1 ? sizes.high : sizes.high - 1;
  if (first > last) return sizes.low;
  return first + 2 * static_cast<int>(draw_int(0, (last - first) / 2));
}

}  // namespace orvane_data_processing::augment_transforms
