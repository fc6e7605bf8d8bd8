#pragma once
// What the probability manager reports about a run: one consistent snapshot
// of its counters, usage tables, weights and recent selections, and the
// text forms the completion monitor writes them in.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvane_data_processing::augment_stream {

// The names of one accepted selection, sorted by byte value; may be empty
// and may repeat a name the pool holds twice.
using Combination = std::vector<std::string>;

using NamedCounts = std::vector<std::pair<std::string, std::int64_t>>;
using NamedWeights = std::vector<std::pair<std::string, double>>;
using CombinationCounts = std::vector<std::pair<Combination, std::int64_t>>;
// (image id, combination) pairs, oldest first.
using RecentCombinations = std::vector<std::pair<std::string, Combination>>;

struct AugmentationProgressStatus {
  std::int64_t total_generated = 0;
  std::int64_t target_images = 0;
  double progress_percentage = 0.0;  // 0 when the target is 0 or less
  NamedCounts augmentation_usage;    // in order of first use
  CombinationCounts combination_usage;
  NamedWeights current_probabilities;  // pool order; a repeated name once, last weight
  bool is_complete = false;
  RecentCombinations recent_combinations;  // the last ten selections
  NamedCounts image_usage_counts;
};

// ('blur', 'fog'), ('blur',) and ().
std::string text_form(const Combination& combination);
// Maps in braces, keys and values in their text forms: {'blur': 3},
// {('blur',): 2, ('blur', 'fog'): 1}, {'a': 75.0, 'b': 25.0}.
std::string text_form(const NamedCounts& counts);
std::string text_form(const NamedWeights& weights);
std::string text_form(const CombinationCounts& counts);
// A list of pairs: [('img-1', ('blur',)), ('img-2', ())].
std::string text_form(const RecentCombinations& recent);

}  // namespace orvane_data_processing::augment_stream
