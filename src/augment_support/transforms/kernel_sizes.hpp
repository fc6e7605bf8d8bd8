#pragma once
// The kernel-size parameter of the blurs ("blur_limit"): one integer n for
// the sizes [smallest, n], or a list [low, high]; each call draws an odd
// size from that range, so the kernel has a centre pixel.

#include <string_view>

#include "core/json.hpp"

namespace orvane_data_processing::augment_transforms {

struct KernelSizes {
  int low = 3;
  int high = 7;
};

// TypeError unless `value` is an integer n (read as [single_low, n]) or a
// list of two; ValueError unless smallest <= low <= high.
KernelSizes read_kernel_sizes(const Json& value, std::string_view name, int smallest,
                              int single_low = 3);

// The held list form of a range of sizes.
Json kernel_sizes_json(const KernelSizes& sizes);

// An odd size from [low, high], all equally likely; `low` itself when the
// range holds no odd size.
int draw_odd_kernel_size(const KernelSizes& sizes);

}  // namespace orvane_data_processing::augment_transforms
