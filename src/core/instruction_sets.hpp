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
// A kernel body is written once as an always-inlined function; an entry
// point per set, marked ODP_TARGET_AVX2 for the wide one, inlines it and so
// compiles it for that set; a function pointer picked by
// widest_instruction_set() calls the entry point.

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
#define ODP_TARGET_AVX2 gnu::target("avx2")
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

}  // namespace orvane_data_processing::core
