#pragma once
// Counts by split of the tracking importers, kept per key (a category or a
// video) in the order "train", "test", "val", "unassigned", "total". A split
// that is none of the first three counts as unassigned.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "format_readers/common/details_index.hpp"

namespace orvane_data_processing::format_readers {

class SplitTally {
 public:
  // Adds one to the key's bucket of `split` and to its total; the key gets
  // its counters, all 0, when first counted.
  void count(std::string_view key, std::string_view split);
  // Makes the key's counters (all 0) without counting.
  void add_key(std::string_view key);

  bool empty() const noexcept { return counts_.empty(); }
  std::size_t size() const noexcept { return counts_.size(); }
  // The counter of `bucket` ("train", "test", "val", "unassigned", "total")
  // of `key`; 0 when either is unknown.
  std::int64_t get(std::string_view key, std::string_view bucket) const;

  // {key: {"train", "test", "val", "unassigned", "total"}}; without
  // `with_unassigned`, the "unassigned" key is left out.
  Json to_json(bool with_unassigned = true) const;

 private:
  DetailsIndex<std::array<std::int64_t, 5>> counts_;
};

}  // namespace orvane_data_processing::format_readers
