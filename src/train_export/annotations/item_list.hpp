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
