/*
 * A single mutex-guarded mt19937_64 serves the whole process. Each draw returns early on
 * degenerate arguments without locking, and otherwise builds a fresh distribution under the lock.
 */
#include "core/random.hpp"

#include <cmath>

namespace orvane_data_processing {

namespace {
std::uint64_t fresh_seed() {
  std::random_device device;
  // Combines two random_device results, the first shifted into the upper 32 bits.
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}
}  // namespace

RandomSource::RandomSource(std::uint64_t seed) : engine_(seed) {}

void RandomSource::seed(std::uint64_t seed) {
  std::lock_guard lock(mutex_);
  engine_.seed(seed);
}

double RandomSource::uniform(double low, double high) {
  if (low > high) std::swap(low, high);
  if (low == high) return low;
  std::lock_guard lock(mutex_);
  return std::uniform_real_distribution<double>(low, high)(engine_);
}

std::int64_t RandomSource::uniform_int(std::int64_t low, std::int64_t high) {
  if (low > high) std::swap(low, high);
  if (low == high) return low;
  std::lock_guard lock(mutex_);
  return std::uniform_int_distribution<std::int64_t>(low, high)(engine_);
}

double RandomSource::normal(double mean, double stddev) {
  // A zero spread is a constant; a negative one draws the same distribution.
  if (stddev == 0.0 || std::isnan(stddev)) return mean;
  std::lock_guard lock(mutex_);
  return std::normal_distribution<double>(mean, std::fabs(stddev))(engine_);
}

bool RandomSource::chance(double p) {
  // The negated test also sends NaN to false.
  if (!(p > 0.0)) return false;
  if (p >= 1.0) return true;
  std::lock_guard lock(mutex_);
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine_) < p;
}

RandomSource& random_source() {
  // A function-local static, so initialisation at first use is thread-safe.
  static RandomSource source(fresh_seed());
  return source;
}

ScopedRandomSeed::ScopedRandomSeed(std::uint64_t seed) {
  random_source().seed(seed);
}

ScopedRandomSeed::~ScopedRandomSeed() {
  // Reseeds with a new random seed rather than restoring the previous state, so nested scopes do
  // not bring back an outer seed.
  random_source().seed(fresh_seed());
}

}  // namespace orvane_data_processing
