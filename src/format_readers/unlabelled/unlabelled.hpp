#pragma once
// The importer of images that come without annotations (input type
// "unlabeled", one l): its only stage marks each item of a batch as
// belonging to no split, with no category and no annotations.

#include "core/json.hpp"

namespace orvane_data_processing::unlabelled {

// Writes "splitType" "unassigned", "category" "" and a new empty
// "annotations" list into every item of the batch (replacing values held
// under those keys, which keep their place), and returns one entry
// {"sample_details": item, "is_complete": bool} per item, in batch order:
// complete when the item carries both "image_height" and "image_width",
// whatever their values. The entries own the items that came in. TypeError
// when the batch is no list or an element is no object.
Json add_unlabelled_dataset_items_details(Json batch_dataset_items);

}  // namespace orvane_data_processing::unlabelled
