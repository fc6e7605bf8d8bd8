/*
 * Keeps the per-name and per-combination tallies. Pool step names are interned as ids in byte
 * order, and each pool step is mapped to its id. Step uses are counted per name, and combinations
 * are counted as sorted id lists. For every name, a histogram of the counts of combinations
 * holding that name is kept, so the under-use check reads one smallest key.
 */
#include "augment_stream/usage_statistics.hpp"

#include <algorithm>

namespace orvane_data_processing::augment_stream {

// The length seeds the hash, then each id is folded in, in order, by a multiply and an xor.
// combination_of always sorts keys, so equal combinations hash equally.
std::size_t UsageStatistics::KeyHash::operator()(const CombinationKey& key) const noexcept {
  std::size_t hash = key.size();
  for (const std::uint32_t id : key) hash = hash * 1099511628211ULL ^ (id + 0x9e3779b9U);
  return hash;
}

// For example, pool ["flip", "blur", "flip"] gives names_ ["blur", "flip"] and step_name_ [1, 0,
// 1]. Steps with the same name share one counter.
UsageStatistics::UsageStatistics(const std::vector<std::string>& step_names) : names_(step_names) {
  std::sort(names_.begin(), names_.end());
  names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
  step_name_.reserve(step_names.size());
  for (const std::string& name : step_names) {
    const auto at = std::lower_bound(names_.begin(), names_.end(), name);
    step_name_.push_back(static_cast<std::uint32_t>(at - names_.begin()));
  }
  usage_.assign(names_.size(), 0);
  counts_holding_name_.resize(names_.size());
}

UsageStatistics::CombinationKey UsageStatistics::combination_of(
    std::span<const std::size_t> steps) const {
  CombinationKey key;
  key.reserve(steps.size());
  // Step indexes must be valid pool positions. Sorting makes the key independent of draw order,
  // and duplicates stay: steps {0, 2} above give [1, 1].
  for (const std::size_t step : steps) key.push_back(step_name_[step]);
  std::sort(key.begin(), key.end());
  return key;
}

Combination UsageStatistics::names_of(const CombinationKey& combination) const {
  Combination names;
  names.reserve(combination.size());
  for (const std::uint32_t id : combination) names.push_back(names_[id]);
  return names;
}

void UsageStatistics::record(std::span<const std::size_t> steps,
                             const CombinationKey& combination) {
  for (const std::size_t step : steps) {
    const std::uint32_t id = step_name_[step];
    if (usage_[id]++ == 0) usage_order_.push_back(id);
    ++usage_total_;
  }
  // count is this combination's total after the addition, so count - 1 is the histogram bucket it
  // leaves.
  const std::int64_t count = combinations_.add(combination);
  ++combination_total_;
  // Moves each distinct name from bucket count - 1 to bucket count. For example, a third
  // acceptance of [blur, flip] takes one from bucket 2 and adds one to bucket 3 for both names; an
  // emptied bucket is erased.
  for (std::size_t i = 0; i < combination.size(); ++i) {
    if (i > 0 && combination[i] == combination[i - 1]) continue;  // a name the pool holds twice
    auto& counts = counts_holding_name_[combination[i]];
    // A first acceptance, count 1, has no earlier bucket to leave.
    if (count > 1) {
      const auto previous = counts.find(count - 1);
      if (--previous->second == 0) counts.erase(previous);
    }
    ++counts[count];
  }
}

// A name never seen in an accepted combination gives false. Otherwise the least-used combination
// holding it is compared with the average. With A used 3 times and B once, the average is 2, so a
// step in B gives true.
bool UsageStatistics::in_underused_combination(std::size_t step) const {
  const auto& counts = counts_holding_name_[step_name_[step]];
  if (counts.empty()) return false;
  const double average = combination_total_ > 0 ? static_cast<double>(combination_total_) /
                                                      static_cast<double>(combinations_.size())
                                                : 1.0;
  return static_cast<double>(counts.begin()->first) < average;
}

NamedCounts UsageStatistics::augmentation_usage() const {
  NamedCounts usage;
  usage.reserve(usage_order_.size());
  for (const std::uint32_t id : usage_order_) usage.emplace_back(names_[id], usage_[id]);
  return usage;
}

CombinationCounts UsageStatistics::combination_usage() const {
  CombinationCounts usage;
  usage.reserve(combinations_.size());
  // Listed in the order entries() yields, with ids turned back into names.
  for (const auto& [key, count] : combinations_.entries()) usage.emplace_back(names_of(key), count);
  return usage;
}

NamedWeights UsageStatistics::usage_distribution() const {
  NamedWeights shares;
  shares.reserve(usage_order_.size());
  for (const std::uint32_t id : usage_order_) {
    // For example, blur used 3 times and flip once give 75 and 25.
    const double share = usage_total_ > 0 ? static_cast<double>(usage_[id]) /
                                                static_cast<double>(usage_total_) * 100.0
                                          : 0.0;
    shares.emplace_back(names_[id], share);
  }
  return shares;
}

}  // namespace orvane_data_processing::augment_stream
