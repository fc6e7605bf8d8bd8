#pragma once
// How often each pool step and each combination of steps was part of an
// accepted selection: the tables the weight update steers by and the run's
// reports show. Names are interned once, in byte order, so a combination is
// a sorted list of small ids and the question "is this step part of a
// combination used less than the average one?" is answered without a scan
// of every combination. Not thread-safe: the probability manager holds its
// lock around every use.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "augment_stream/ordered_counts.hpp"
#include "augment_stream/progress_status.hpp"

namespace orvane_data_processing::augment_stream {

class UsageStatistics {
 public:
  // Name ids in byte order of the names: sorting ids sorts the names.
  using CombinationKey = std::vector<std::uint32_t>;
  struct KeyHash {
    std::size_t operator()(const CombinationKey& key) const noexcept;
  };

  // `step_names`: the name of every pool step, in pool order.
  explicit UsageStatistics(const std::vector<std::string>& step_names);

  // The combination of the pool steps at `steps`.
  CombinationKey combination_of(std::span<const std::size_t> steps) const;
  Combination names_of(const CombinationKey& combination) const;

  // One accepted selection: one use of every step of `steps` (in draw order)
  // and one of their combination.
  void record(std::span<const std::size_t> steps, const CombinationKey& combination);

  // Whether no step has been used yet (accepted empty selections use none).
  bool no_step_used() const { return usage_order_.empty(); }
  std::int64_t step_usage(std::size_t step) const { return usage_[step_name_[step]]; }
  std::int64_t total_step_usage() const { return usage_total_; }
  // Whether some combination holding the step's name has been accepted
  // fewer times than the average combination (total / distinct, 1 before
  // any).
  bool in_underused_combination(std::size_t step) const;

  NamedCounts augmentation_usage() const;
  CombinationCounts combination_usage() const;
  // Each name's share of all step uses, in percent, in order of first use.
  NamedWeights usage_distribution() const;

 private:
  std::vector<std::string> names_;          // distinct names, byte order
  std::vector<std::uint32_t> step_name_;    // name id of every pool step
  std::vector<std::int64_t> usage_;         // per name id
  std::vector<std::uint32_t> usage_order_;  // name ids in order of first use
  std::int64_t usage_total_ = 0;
  InsertionOrderedCounts<CombinationKey, KeyHash> combinations_;
  std::int64_t combination_total_ = 0;
  // Per name id: count -> how many combinations holding the name have it.
  // Counts only grow, so the smallest key answers the under-use question.
  std::vector<std::map<std::int64_t, std::int64_t>> counts_holding_name_;
};

}  // namespace orvane_data_processing::augment_stream
