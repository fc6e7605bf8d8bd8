#pragma once
// Counters kept in order of first insertion (the order the run's reports
// show them in), with a hash index so that counting stays O(1).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvane_data_processing::augment_stream {

template <typename Key, typename Hash = std::hash<Key>>
class InsertionOrderedCounts {
 public:
  using Entry = std::pair<Key, std::int64_t>;

  // Adds one to `key` (inserting it at the end when new); returns the new count.
  std::int64_t add(const Key& key) {
    const auto [slot, inserted] = index_.try_emplace(key, entries_.size());
    if (inserted) entries_.emplace_back(key, 0);
    return ++entries_[slot->second].second;
  }

  // The count of `key`; 0 when absent (nothing is inserted).
  std::int64_t get(const Key& key) const {
    const auto slot = index_.find(key);
    return slot == index_.end() ? 0 : entries_[slot->second].second;
  }

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<Key, std::size_t, Hash> index_;
};

}  // namespace orvane_data_processing::augment_stream
