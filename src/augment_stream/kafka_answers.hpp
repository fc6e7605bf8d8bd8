#pragma once
// What the streaming pipeline reads out of the answers on its two response
// topics (pages of items, upload addresses): plain functions over a parsed
// value, apart from the clients, so every answer a peer may send is read the
// same way wherever it comes from.
//
//   page answer     {"augmentation_id", "page", "items": [record, ...], "total"}
//   address answer  {"augmentation_id", "uploadPath"}

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace orvane_data_processing::augment_stream {

// A received item record, shared read-only by every draw of it.
using ItemRecord = std::shared_ptr<const Json>;

struct PageAnswer {
  std::int64_t page = 0;
  std::int64_t total_items = 0;
  std::size_t item_count = 0;     // the length of its item list
  std::vector<ItemRecord> items;  // its records, up to the first that is not an object
  bool complete() const { return items.size() == item_count; }
};

// The page answer `value` holds for the augmentation `expected` (any
// augmentation's when absent or empty). nullopt for an answer of another
// augmentation or one without a page number. TypeError or KeyError when
// "total" is missing or not a whole number, "page" is not one, "items" is
// neither a list nor null, or the answer is not an object.
std::optional<PageAnswer> read_page_answer(const Json& value,
                                           const std::optional<std::string>& expected);

// The upload address an answer carries for `expected` (any augmentation's
// when absent or empty), or nullopt after logging why the answer is of no
// use (never with the address's query). Never throws for what it reads.
std::optional<std::string> read_address_answer(const Json& value,
                                               const std::optional<std::string>& expected);

}  // namespace orvane_data_processing::augment_stream
