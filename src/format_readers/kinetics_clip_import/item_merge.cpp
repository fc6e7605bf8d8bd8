// Stage two: each Kinetics item's video probed, its split and activity read
// from its address, and the annotations of that video and split written in.

#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/class_folder_layout.hpp"
#include "format_readers/common/importer_records.hpp"
#include "format_readers/common/video_item.hpp"
#include "format_readers/kinetics_clip_import/kinetics_clip_import.hpp"

namespace odp = orvane_data_processing;
namespace fr = odp::format_readers;

namespace orvane_data_processing::kinetics_clip_import {
namespace {

// Text for warnings: URLs are redacted first, then unprintable characters are escaped.
std::string shown(const Json& value) {
  return escape_unprintable(redact_urls_in_text(to_text(value)));
}

// The same list as the "annotations" of KineticsSplitRecord::to_json, without the sequence_name
// wrapper.
Json annotations_json(const KineticsSplitRecord& record) {
  Json list = Json::array();
  for (const KineticsAnnotation& annotation : record.annotations) {
    list.push_back(annotation.to_json());
  }
  return list;
}

}  // namespace

std::optional<VideoMetadata> get_video_metadata(const std::string& presigned_url) {
  fr::VideoProbeOptions options;
  // Only progress logging is switched on; every other probe option keeps its default.
  options.log_progress = true;
  return fr::probe_video(presigned_url, options);
}

// The batch is taken by value so that each kept item can be changed and moved into the result
// without a copy.
Json add_kinetics_dataset_items_details(Json batch_dataset_items,
                                        const KineticsAnnotations& frames_details,
                                        const VideoProbe& probe) {
  require_type(batch_dataset_items.is_array(), "batch_dataset_items", "a list");
  fr::log_debug_redacted("Batch dataset items: %s", batch_dataset_items);
  Json processed = Json::array();
  bool first = true;
  // Skipped items go nowhere; the result holds only entries for kept items, in batch order.
  for (Json& item : batch_dataset_items) {
    require_type(item.is_object(), "a dataset item", "a dict");
    // Only the first item is logged at debug level, which keeps large batches out of the log.
    if (first) {
      fr::log_debug_redacted("kinetics dataset item for add kinetics dataset items queue is %s",
                             item);
      first = false;
    }
    const Json* video = fr::first_video_entry(item);
    if (video == nullptr) {
      // The whole item goes to debug lines only; the warning names it.
      const Json* id = find_key(item, "_id");
      log_warning("No video info found in dataset item: %s",
                  id != nullptr ? shown(*id) : std::string("None"));
      fr::log_debug_redacted("Dataset item without video info: %s", item);
      continue;
    }
    const std::optional<std::string> location = fr::non_empty_text(*video, "fileLocation");
    const std::optional<std::string> filename = fr::non_empty_text(*video, "filename");
    // The filename is reduced to a video id so that it matches the youtube_id keys of stage one;
    // an empty result skips the item.
    const std::string file_name = filename ? fr::video_id_of_filename(*filename) : std::string();
    if (!location || file_name.empty()) {
      log_warning("Missing file location, filename, or presigned URL in video info: %s",
                  shown(*video));
      continue;
    }

    // The probe runs before the annotation lookups, so an item that is later skipped for lacking
    // annotations has still been probed.
    const std::optional<VideoMetadata> metadata = probe(*location);
    if (metadata) {
      fr::log_debug_redacted("video metadata is %s", metadata->to_json());
      log_info("First frame path: %s", metadata->first_frame_path);
      log_info("Bucket upload first frame path: %s",
               fr::bucket_upload_first_frame_path(item, metadata->first_frame_path));
    }
    // The split and the class come from the file location address, not from the filename.
    auto [split_type, category] = get_kinetics_dataset_item_details(*location);

    const KineticsVideoRecord* all_video_data = frames_details.find(file_name);
    if (all_video_data == nullptr) {
      log_warning("No annotation data found for video file %s", escape_unprintable(file_name));
      continue;
    }
    const KineticsSplitRecord* split_data = all_video_data->find(split_type);
    if (split_data == nullptr) {
      log_warning("No annotation data found for split %s in video %s", split_type,
                  escape_unprintable(file_name));
      continue;
    }
    // An item that could not be probed is still kept; write_video_item_keys receives the empty
    // metadata.
    if (!metadata) {
      log_warning("Video %s could not be probed: its item is kept without video properties",
                  escape_unprintable(file_name));
    }
    fr::write_video_item_keys(
        item, {std::move(split_type), std::move(category), annotations_json(*split_data)}, metadata,
        false);
    // The value is read back from the item as write_video_item_keys stored it, and only when
    // probing succeeded.
    if (metadata) {
      log_info("first_frame_path: %s", metadata->first_frame_path);
      log_info("bucket_upload_first_frame_path: %s",
               item["bucket_upload_first_frame_path"].get<std::string>());
    }
    // Completeness is judged after the keys are written, so it reflects the probe result and the
    // annotations.
    const bool complete = fr::video_item_is_complete(item);
    processed.push_back(fr::processed_item_entry(std::move(item), complete));
  }
  fr::log_debug_redacted("Processed batch: %s", processed);
  return processed;
}

}  // namespace orvane_data_processing::kinetics_clip_import
