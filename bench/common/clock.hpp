#pragma once
// The wall clock the benchmarks time their runs with.

#include <chrono>

namespace orvane_data_processing::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace orvane_data_processing::bench
