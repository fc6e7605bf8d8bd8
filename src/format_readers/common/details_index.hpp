#pragma once
// An ordered map from lookup key to record with a hash index beside it: the
// form of every importer's per-image (or per-video) details. Keys keep the
// place where they were first stored; storing under a key already present
// replaces its record there. Lookups are constant-time, so a second stage
// can find each item of a 100k-image dataset without scanning. Read-only
// use (find, iteration) is safe from many threads at once.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace orvane_data_processing::format_readers {

template <typename Record>
class DetailsIndex {
 public:
  using Entry = std::pair<const std::string, Record>;

  DetailsIndex() = default;
  // Moving keeps the entries where they are; a copy would leave its index
  // pointing into the original's keys.
  DetailsIndex(DetailsIndex&&) = default;
  DetailsIndex& operator=(DetailsIndex&&) = default;
  DetailsIndex(const DetailsIndex&) = delete;
  DetailsIndex& operator=(const DetailsIndex&) = delete;

  // Returns the record now stored under `key`.
  Record& store(std::string key, Record record) {
    if (const auto found = index_.find(std::string_view(key)); found != index_.end()) {
      Record& stored = entries_[found->second].second;
      stored = std::move(record);
      return stored;
    }
    Entry& entry = entries_.emplace_back(std::move(key), std::move(record));
    // Deque elements never move, so the key's characters stay where the index points.
    index_.emplace(std::string_view(entry.first), entries_.size() - 1);
    return entry.second;
  }

  const Record* find(std::string_view key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
  }
  Record* find(std::string_view key) {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
  }
  bool contains(std::string_view key) const { return index_.contains(key); }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }

  // Entries in the order their keys were first stored.
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }

 private:
  std::deque<Entry> entries_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

}  // namespace orvane_data_processing::format_readers
