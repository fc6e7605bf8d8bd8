#pragma once
// The second stage that every two-stage importer shares: for each item of a
// batch, derive its lookup key, find its details, write them into the item
// and mark the item complete or not. Members differ only in the rule that
// finds an item's details, in whether empty items are passed over first,
// and in what counts as complete.
//
// Items whose details are not found are left out with the warning
// "'<key>' not found in images_details". The result is a list of
// {"sample_details": item, "is_complete": flag}, one per kept item, in
// batch order; each entry owns its item, which carries the merged fields.
// Items receive copies of the details, so a details map can serve several
// worker threads at once.

#include <functional>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace orvane_data_processing::format_readers {

enum class Completeness {
  sizes_hold_values,      // image_height and image_width present and not null (0 counts)
  sizes_present,          // both present, whatever their values
  details_sizes_present,  // both present in the details found (not the item's own)
};

// What the lookup found for an item: its details, or the key that was
// tried (named by the warning).
struct DetailsMatch {
  std::string key;
  std::optional<Json> details;
};

struct MergeRule {
  std::function<DetailsMatch(const Json& item)> find_details;
  Completeness completeness = Completeness::sizes_hold_values;
  bool skip_empty_items = false;  // pass over items that test false, silently
};

// Writes every field of `details` into `item`: a field the item holds keeps
// its place and takes the new value, new fields follow in the details'
// order, fields only the item holds stay.
void merge_fields(Json& item, Json details);

bool is_complete(const Json& item, Completeness completeness);

// TypeError when the batch is no list or an item is no object (after the
// empty items were passed over). Errors of `find_details` propagate.
Json merge_details_into_items(Json batch, const MergeRule& rule);

}  // namespace orvane_data_processing::format_readers
