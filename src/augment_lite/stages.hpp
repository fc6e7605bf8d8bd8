#pragma once
// The four worker loops of the reduced engine between its Kafka intake and
// its publishing loop. Each worker calls its stage once; the stage takes
// items from its pull queue until that queue is closed and drained, and
// puts every item it took on its push queue, so that every consumed item is
// published. An item that cannot be finished is marked failed (see
// DatasetItem::mark_failed) and passed on; the later stages leave it as it is.
//
// Error texts that reach a record or a log line carry no URL query (signed
// addresses keep their secrets there).

#include "augment_lite/dataset_item.hpp"
#include "platform/work_queue.hpp"

namespace orvane_data_processing::augment_lite {

using LiteQueue = platform::WorkQueue<DatasetItem>;

// "Fetch Dataset Items": passes every item on unchanged.
void fetch_dataset_items_stage(LiteQueue& dataset_items_queue, LiteQueue& download_queue);

// "Download Images": GETs the item's download URL (failing after 30 s
// without progress), decodes the body into an RGB picture and stores it on
// the item. A failed download or a body that is no picture fails the item.
void download_images_stage(LiteQueue& download_queue, LiteQueue& augmentation_queue);

// "Apply Augmentations": applies the item's steps in order to its picture
// and its "bboxes" (COCO). A step that cannot be built or applied is logged
// and skipped; the record gets "bboxes", "image_height", "image_width",
// "height", "width" and "augmentations_applied". Steps or boxes that are not
// lists fail the item.
void apply_augmentations_stage(LiteQueue& augmentation_queue, LiteQueue& update_queue);

// "Update and Upload": encodes the augmented picture as JPEG and PUTs it to
// the item's "upload_url" (failing after 30 s without progress; no
// redirects). Status 200, 201 or 204 gives "upload_status" "completed" and
// "upload_timestamp" (seconds since 1970, as text); another status "failed"
// and "upload_error" "HTTP <status>"; an error "failed" and its text.
void update_and_upload_stage(LiteQueue& update_queue, LiteQueue& output_queue);

}  // namespace orvane_data_processing::augment_lite
