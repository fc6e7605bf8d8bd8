#pragma once
// The exported items as the writers see them: references into the batches
// that the download stage produced, so gathering them copies no record.

#include <functional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

using ItemList = std::vector<std::reference_wrapper<const Json>>;

// References to the elements of a JSON list; throws TypeError naming `what`
// when `items` is not a list. `items` must outlive the result.
ItemList items_of(const Json& items, const std::string& what = "dataset_items");

// The list's text form for debug lines, with every URL's query removed.
std::string items_debug_text(const ItemList& items);

// How an item is named in warnings: its `_id`, else its `filename`, else None.
std::string item_label(const Json& item);

}  // namespace orvane_data_processing::train_export

namespace orvane_data_processing::train_export {

// The version's annotation list of an image item, read in place: the list
// stored in the item (possibly null), or an empty list when the matching
// entry has none or no entry matches. Same checks and errors as
// get_image_annotations, which hands back a copy; the writers walk every
// annotation of large exports and must not copy each item's list.
const Json& image_annotations_in_place(const Json& dataset_item,
                                       const std::string& dataset_version);

}  // namespace orvane_data_processing::train_export
