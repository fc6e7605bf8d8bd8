/*
 * Implements the video class-folder stage. Each item must be an object with a non-empty
 * fileInfoResponse list. The fileLocation of its first video entry yields split, class and
 * annotation through the class-folder layout, and is also passed to the given probe for video
 * metadata. write_video_item_keys stores both before the item is wrapped with its completeness
 * flag. get_video_metadata is the default probe, set to measure duration and to report failures on
 * standard output.
 */
#include "format_readers/clip_class_import/clip_class_import.hpp"

#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/importer_records.hpp"
#include "format_readers/common/video_item.hpp"

namespace odp = orvane_data_processing;
namespace fr = odp::format_readers;

namespace orvane_data_processing::clip_class_import {
namespace {

std::string id_text(const Json& item) {
  const Json* id = find_key(item, "_id");
  // A missing _id shows as None, the same text a null _id gives.
  return id != nullptr ? to_text(*id) : "None";
}

// A video item holds its files in a non-empty list; anything else is an
// item the backend did not finish, and fails the batch.
void require_file_entries(const Json& item) {
  const Json* entries = find_key(item, "fileInfoResponse");
  if (entries == nullptr || !entries->is_array() || entries->empty()) {
    // The id comes from item data, so it is escaped before it enters the message.
    throw ValueError("dataset item " + escape_unprintable(id_text(item)) +
                     " has no fileInfoResponse entry");
  }
}

}  // namespace

std::optional<VideoMetadata> get_video_metadata(const std::string& presigned_url) {
  fr::VideoProbeOptions options;
  options.measure_duration = true;
  options.failure_report = fr::ProbeFailureReport::standard_output;
  return fr::probe_video(presigned_url, options);
}

Json add_video_imagenet_dataset_items_details(Json batch_dataset_items, const VideoProbe& probe) {
  require_type(batch_dataset_items.is_array(), "batch_dataset_items", "a list");
  fr::log_debug_redacted("Batch dataset items: %s", batch_dataset_items);
  Json processed = Json::array();
  for (Json& item : batch_dataset_items) {
    require_type(item.is_object(), "a dataset item", "a dict");
    require_file_entries(item);
    const Json* video = fr::first_video_entry(item);
    // An item without a usable video or location gets no entry and no log line.
    if (video == nullptr) continue;
    const std::optional<std::string> location = fr::non_empty_text(*video, "fileLocation");
    if (!location) continue;

    ClassFolderDetails details = get_imagenet_dataset_item_details(*location);
    // The probe gets the same location that produced the split and class.
    const std::optional<VideoMetadata> metadata = probe(*location);
    if (!metadata) {
      log_warning("Video of dataset item %s could not be probed: kept without video properties",
                  escape_unprintable(id_text(item)));
    }
    // Called even when metadata is nullopt, so split, class and annotation are stored for every
    // item that reaches this point.
    fr::write_video_item_keys(item,
                              {std::move(details.split_type), std::move(details.category),
                               std::move(details.annotations)},
                              metadata, true);
    const bool complete = fr::video_item_is_complete(item);
    processed.push_back(fr::processed_item_entry(std::move(item), complete));
  }
  fr::log_debug_redacted("Processed batch: %s", processed);
  return processed;
}

}  // namespace orvane_data_processing::clip_class_import
