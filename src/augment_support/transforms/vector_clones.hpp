#pragma once
// Hot loops get an AVX2 copy beside the baseline one, chosen on first use by
// the CPU: the build stays plain x86-64, and machines that have AVX2 run
// twice as wide. A loop is an ordinary function, called through
// core::VectorKernel<&loop>::run(...), which compiles it (with what it
// calls) once per instruction set. Never target_clones: see
// core/instruction_sets.hpp.

#include <cstddef>

#include "core/instruction_sets.hpp"

namespace orvane_data_processing::augment_transforms {

// Applies op(i) to every i below `count`: in blocks of a fixed trip count,
// which GCC vectorises even under its cautious -O2 cost model, then the rest.
// op(i) of different i must touch different values: the blocks are
// vectorised without alias checks, since the __restrict of a kernel's
// parameters does not reach the copies a lambda captures once the kernel
// is inlined into its entry points.
template <std::size_t Block = 32, typename Op>
[[gnu::always_inline]] inline void for_each_index(std::size_t count, Op op) {
  std::size_t b = 0;
  for (; b + Block <= count; b += Block) {
#pragma GCC ivdep
    for (std::size_t i = 0; i < Block; ++i) op(b + i);
  }
  for (; b < count; ++b) op(b);
}

}  // namespace orvane_data_processing::augment_transforms
