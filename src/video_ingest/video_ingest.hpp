#pragma once
// The ingest pipeline of clip-level COCO-style video datasets (library
// video_ingest): the version's annotation files are read once into
// per-video details; one producer per unprocessed partition pages the video
// items in; then
//   "Add Dataset Items Details" (5)   the clip-level merge
//   "Download Videos" (5)             each item's video to the job's folder
//   "Calculate Video Properties" (5)  measured with OpenCV; each item's
//                                     annotations are its matched frames'
//                                     records
//   "Update Dataset Items" (10)       one PUT per batch, retried
// and the partition report as stop callback.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/pipeline.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::video_ingest {

// ---- The measurement stage -------------------------------------------------

// Measures the video at the item's `local_file_path` ({"sample_details",
// "is_complete"} in, an entry out): video_height, video_width, fps (to
// 0.01), total_frames (frames counted when the container gives none) and
// duration_seconds (to 0.01). An entry marked complete whose four values are
// all positive is returned as it came. The downloaded copy is removed on
// every path. When the video cannot be measured, values that are not
// positive (defaults of the annotation file, never measurements) are
// removed from the item, so they are never sent as measured; the entry is
// then incomplete. TypeError for an entry that is no object or has no item.
Json calculate_video_properties(Json video_details);

// ---- The update stage ------------------------------------------------------

inline constexpr const char* kUpdateVideoItemsPath = "/v2/dataset/update-video-dataset-items/";

// The records of `annotations` by `frame_id` (1, 1.0 and true are one key;
// a record without one goes under null), keys in order of first appearance,
// written as JSON texts: 3 gives "3", null "null", a text stays as it is.
// Two keys with one text (3 and "3") share its list, with a warning.
// TypeError when `annotations` is no list or holds an element that is no
// object.
Json group_annotations_by_frame(const Json& annotations);

// The ten-key update entry of one item: datasetItemId, version, splitType
// ("unassigned" when absent or null), annotations (null when absent),
// height, width, fps, total_frames, duration_seconds (0.0 when absent) and
// frame_annotations. Throws for an item that cannot be sent: no `_id`, or a
// field that does not convert (missing, null, not a number, not finite).
Json video_item_update_entry(const Json& item, const std::string& version);

// The same ten keys for a frame-based item: the video's fields under its
// own names (frame_rate as fps), those absent left out (an item the reader
// could not complete is still written), and its frames' annotations,
// flattened in walk order and by frame key. Throws for an item without
// `_id` or a field that does not convert.
Json frame_video_item_update_entry(const Json& item, const std::string& version);

// Builds one item's update entry (the form above, or a format's own).
using UpdateEntryFn = std::function<Json(const Json& item, const std::string& version)>;

struct VideoUpdateOptions {
  int attempts = 3;
  bool is_yolo = false;  // boxes of the entries converted from YOLO to COCO
  std::chrono::milliseconds retry_pause{std::chrono::milliseconds(500)};
  UpdateEntryFn entry_fn = video_item_update_entry;
};

// Writes a batch (a list of items or of {"sample_details", "is_complete"}
// entries) back with one PUT per attempt and returns it with every item's
// `status` set. Items are converted one by one: an item that cannot be sent
// is "errored" and left out while the rest go; the rest become "processed"
// when an attempt is accepted, "errored" when every attempt failed (a
// refusal or a raised call; the attempts pause retry_pause x n between
// them). TypeError when `batch_video_details` is no list.
Json batch_update_video_dataset_items(Json batch_video_details, platform::RpcClient& rpc,
                                      const std::string& dataset_id, const std::string& version,
                                      const VideoUpdateOptions& options = {});

// ---- The pipeline ----------------------------------------------------------

// The builder's arguments; the last three may stay empty.
struct VideoIngestArgs {
  std::shared_ptr<platform::RpcClient> rpc;
  std::string dataset_id;
  std::string dataset_version;
  std::string action_record_id;
  std::string bucket_alias;
  std::string account_number;
  std::string project_id;
  // Where "tmp" and the downloads go; empty: the current folder (the job's).
  std::filesystem::path job_folder;
};

// The outside server steps the pipeline runs, bound by the caller.
struct VideoIngestSteps {
  std::function<std::vector<std::string>(platform::RpcClient& rpc, const std::string& dataset_id,
                                         const std::string& dataset_version)>
      get_annotation_files;
  // Puts each item's video on local disk (`local_file_path`); entries out.
  std::function<Json(Json batch, const VideoIngestArgs& args)> batch_download_samples;
  // Applies the measurement to every entry; items out.
  std::function<Json(Json batch, const std::function<Json(Json)>& properties_calculation_fn)>
      batch_calculate_sample_properties;
  VideoUpdateOptions update;  // attempts and pause of the last stage
};

inline constexpr std::size_t kDetailsThreads = 5;
inline constexpr std::size_t kDownloadThreads = 5;
inline constexpr std::size_t kPropertiesThreads = 5;
inline constexpr std::size_t kUpdateThreads = 10;

// Builds the pipeline, not started. Creates "<job folder>/tmp". What a step
// raises is logged ("Error setting up pipeline: ...") and raised again.
std::unique_ptr<platform::Pipeline<Json>> get_mscoco_video_ingest_processing_pipeline(
    const VideoIngestArgs& args, const VideoIngestSteps& steps);

}  // namespace orvane_data_processing::video_ingest
