#pragma once
// Hot loops compiled for more than one instruction set, the one to run
// chosen once, on first use, from the CPU. The build stays plain x86-64 and
// machines with AVX2 run twice as wide.
//
// Not ifuncs (target_clones): their resolvers run during relocation, before
// a sanitizer's runtime exists, and crash sanitized programs before main.
// Sanitized builds carry the baseline kernels only, so their runs check the
// same code on every machine.
//
// A kernel is an ordinary function; VectorKernel<&kernel> inlines it whole
// into one entry point per set, each compiled for its set, and calls the
// widest one the CPU runs:
//
//   void add_rows(std::uint16_t* __restrict sums, const std::uint8_t* row, int n);
//   core::VectorKernel<&add_rows>::run(sums, row, n);

#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ODP_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ODP_SANITIZED_BUILD 1
#endif
#endif

#if defined(__GNUC__) && defined(__x86_64__) && !defined(ODP_SANITIZED_BUILD)
#define ODP_AVX2_KERNELS 1
#else
#define ODP_AVX2_KERNELS 0
#endif

namespace orvane_data_processing::core {

enum class InstructionSet { baseline, avx2 };

// The sets this build carries kernels for and this CPU runs, narrowest
// first; the baseline is always there.
inline std::vector<InstructionSet> usable_instruction_sets() {
  std::vector<InstructionSet> sets = {InstructionSet::baseline};
#if ODP_AVX2_KERNELS
  // A static initialiser may get here before libgcc's has read the CPU.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) sets.push_back(InstructionSet::avx2);
#endif
  return sets;
}

// The widest usable set, read once per process.
inline InstructionSet widest_instruction_set() {
  static const InstructionSet widest = usable_instruction_sets().back();
  return widest;
}

// See the top of this file. The entry points are never inlined into their
// callers (which would compile them for the caller's set), and inline all
// they call (which compiles the kernel, its helpers and lambdas for theirs).
template <auto Kernel>
struct VectorKernel;

template <typename R, typename... Args, R (*Kernel)(Args...)>
struct VectorKernel<Kernel> {
  using Entry = R (*)(Args...);

  [[gnu::noinline, gnu::flatten]] static R baseline(Args... args) { return Kernel(args...); }
#if ODP_AVX2_KERNELS
  [[gnu::noinline, gnu::flatten, gnu::target("avx2")]] static R avx2(Args... args) {
    return Kernel(args...);
  }
#endif

  // The entry point of `Set`; a set the build carries no kernels of gives
  // the baseline's.
  template <InstructionSet Set>
  static constexpr Entry entry() {
#if ODP_AVX2_KERNELS
    if constexpr (Set == InstructionSet::avx2) return &avx2;
#endif
    return &baseline;
  }

  // Through the entry point of the widest usable set.
  static R run(Args... args) {
    static const Entry widest = widest_instruction_set() == InstructionSet::avx2
                                    ? entry<InstructionSet::avx2>()
                                    : entry<InstructionSet::baseline>();
    return widest(args...);
  }
};

}  // namespace orvane_data_processing::core
