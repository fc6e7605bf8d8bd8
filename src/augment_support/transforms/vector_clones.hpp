#pragma once
// Hot loops get an AVX2 copy beside the baseline one, chosen at load time by
// the CPU: the build stays plain x86-64, and machines that have AVX2 run
// twice as wide. Functions inlined into a cloned function are cloned with it.

#include <cstddef>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    !defined(ODP_NO_VECTOR_CLONES)
#define ODP_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define ODP_VECTOR_CLONES
#endif

namespace orvane_data_processing::augment_transforms {

// Applies op(i) to every i below `count`: in blocks of a fixed trip count,
// which GCC vectorises even under its cautious -O2 cost model, then the rest.
template <std::size_t Block = 32, typename Op>
[[gnu::always_inline]] inline void for_each_index(std::size_t count, Op op) {
  std::size_t b = 0;
  for (; b + Block <= count; b += Block) {
    for (std::size_t i = 0; i < Block; ++i) op(b + i);
  }
  for (; b < count; ++b) op(b);
}

}  // namespace orvane_data_processing::augment_transforms
