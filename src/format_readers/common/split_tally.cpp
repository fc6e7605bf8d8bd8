/*
 * Keeps an array of five counters per key in a DetailsIndex, indexed by each bucket name's
 * position in kBuckets. count() raises one split bucket and the total, get() looks a bucket up by
 * name, and to_json() writes the keys in the index's iteration order.
 */
#include "format_readers/common/split_tally.hpp"

namespace orvane_data_processing::format_readers {
namespace {

constexpr std::array<std::string_view, 5> kBuckets = {"train", "test", "val", "unassigned",
                                                      "total"};
constexpr std::size_t kUnassigned = 3;
constexpr std::size_t kTotal = 4;

// Only the first three names are matched, so "unassigned", "total", "Train" or any other text
// lands in the unassigned bucket.
std::size_t bucket_of(std::string_view split) {
  for (std::size_t bucket = 0; bucket < kUnassigned; ++bucket) {
    if (kBuckets[bucket] == split) return bucket;
  }
  return kUnassigned;
}

}  // namespace

void SplitTally::add_key(std::string_view key) {
  // An existing key is left alone, so calling this after count() never resets its counters.
  if (!counts_.contains(key)) counts_.store(std::string(key), {});
}

void SplitTally::count(std::string_view key, std::string_view split) {
  auto* counters = counts_.find(key);
  if (counters == nullptr) counters = &counts_.store(std::string(key), {});
  ++(*counters)[bucket_of(split)];
  ++(*counters)[kTotal];
}

std::int64_t SplitTally::get(std::string_view key, std::string_view bucket) const {
  const auto* counters = counts_.find(key);
  if (counters == nullptr) return 0;
  for (std::size_t index = 0; index < kBuckets.size(); ++index) {
    // Every name, "unassigned" and "total" included, is readable here, unlike in bucket_of.
    if (kBuckets[index] == bucket) return (*counters)[index];
  }
  return 0;
}

Json SplitTally::to_json(bool with_unassigned) const {
  Json all = Json::object();
  for (const auto& [key, counters] : counts_) {
    Json record = Json::object();
    for (std::size_t index = 0; index < kBuckets.size(); ++index) {
      // Skipping only this index keeps the other four keys in kBuckets order.
      if (index == kUnassigned && !with_unassigned) continue;
      record[std::string(kBuckets[index])] = counters[index];
    }
    all[key] = std::move(record);
  }
  return all;
}

}  // namespace orvane_data_processing::format_readers
