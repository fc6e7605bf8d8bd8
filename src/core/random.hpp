#pragma once
// The process-wide random source. Every random draw of the service goes
// through it, so tests can seed it and results repeat. Safe across threads:
// each draw takes the lock; bulk users lock once with with_engine().

#include <cstdint>
#include <mutex>
#include <random>
#include <utility>

namespace orvane_data_processing {

class RandomSource {
 public:
  using Engine = std::mt19937_64;

  explicit RandomSource(std::uint64_t seed);

  void seed(std::uint64_t seed);

  // Uniform in [low, high) for reals, [low, high] for integers. The bounds may
  // come in either order (they are swapped); equal bounds give that value.
  double uniform(double low, double high);
  std::int64_t uniform_int(std::int64_t low, std::int64_t high);
  double normal(double mean, double stddev);
  // True with probability p (p <= 0 never, p >= 1 always).
  bool chance(double p);

  // Runs fn(engine) under the lock, for many draws at once.
  template <typename F>
  decltype(auto) with_engine(F&& fn) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(fn)(engine_);
  }

 private:
  std::mutex mutex_;
  Engine engine_;
};

// The shared source; seeded from std::random_device at first use.
RandomSource& random_source();

// Test hook: seeds the shared source for the scope and reseeds it randomly
// after.
class ScopedRandomSeed {
 public:
  explicit ScopedRandomSeed(std::uint64_t seed);
  ~ScopedRandomSeed();
  ScopedRandomSeed(const ScopedRandomSeed&) = delete;
  ScopedRandomSeed& operator=(const ScopedRandomSeed&) = delete;
};

}  // namespace orvane_data_processing
