// The builder of the ingest pipeline: the details read once, four stages,
// one producer per unprocessed partition, the partition report.

#include <exception>
#include <filesystem>
#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/coco_clip_import/coco_clip_import.hpp"
#include "platform/partition_items.hpp"
#include "video_ingest/video_ingest.hpp"
#include "video_ingest/video_item_names.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::video_ingest {
namespace {

using platform::Pipeline;
using platform::QueuePtr;

// The details and their frame lookup, shared read-only by every worker.
struct SharedDetails {
  // `details` is declared before `lookup`, so it is initialized first and `lookup` is built from
  // the moved-in details. Swapping the two fields would build the lookup from an object not yet
  // constructed.
  explicit SharedDetails(coco_clip_import::ClipVideosDetails read)
      : details(std::move(read)), lookup(details) {}
  coco_clip_import::ClipVideosDetails details;
  coco_clip_import::ClipFrameLookup lookup;
};

fs::path make_tmp_folder(const fs::path& job_folder) {
  // An empty job folder falls back to the current directory. create_directories does not fail when
  // the folder already exists.
  const fs::path tmp = fs::absolute((job_folder.empty() ? fs::current_path() : job_folder) / "tmp");
  fs::create_directories(tmp);
  log_info("Created temporary folder at %s", tmp.string());
  return tmp;
}

// The names of the errored items of the last stage's results, for the
// failure text: which videos were lost matters more than how many.
std::string errored_item_names(const std::vector<Json>& results) {
  std::string names;
  std::size_t listed = 0;
  // With 25 errored items the text holds 20 names followed by ", ...".
  constexpr std::size_t kMaxListed = 20;
  for (const Json& batch : results) {
    // Result entries that are not lists are skipped.
    if (!batch.is_array()) continue;
    for (const Json& element : batch) {
      const Json& item = platform::batch_element_item(element);
      const Json* status = find_key(item, "status");
      // Any item whose status is not "processed" is listed, including one that has no status at
      // all.
      if (status != nullptr && *status == "processed") continue;
      if (listed++ == kMaxListed) {
        names += ", ...";
        return names;
      }
      names += (names.empty() ? "" : ", ") + to_text(video_item_display_name(item));
    }
  }
  return names;
}

}  // namespace

std::unique_ptr<Pipeline<Json>> get_mscoco_video_ingest_processing_pipeline(
    const VideoIngestArgs& args, const VideoIngestSteps& steps) {
  try {
    log_info("Setting up processing pipeline for dataset %s version %s", args.dataset_id,
             args.dataset_version);
    // The tmp folder exists before any step runs.
    make_tmp_folder(args.job_folder);
    const std::vector<std::string> annotation_files =
        steps.get_annotation_files(*args.rpc, args.dataset_id, args.dataset_version);
    log_info("Processing MSCOCO image details");
    // The details are read once and held in a shared_ptr to const; each stage closure that
    // captures `shared` keeps them alive for as long as the pipeline holds the closure.
    auto shared = std::make_shared<const SharedDetails>(
        coco_clip_import::get_msococo_videos_details(annotation_files).videos_details);
    const std::vector<std::int64_t> unprocessed_partitions =
        platform::get_unprocessed_partitions(*args.rpc, args.dataset_id, args.dataset_version);
    log_info("Found %s unprocessed partitions", unprocessed_partitions.size());

    // Unbounded: a slow stage never holds the producers back.
    const QueuePtr<Json> dataset_items_queue = platform::make_queue<Json>();
    const QueuePtr<Json> download_images_queue = platform::make_queue<Json>();
    const QueuePtr<Json> calculate_image_properties_queue = platform::make_queue<Json>();
    const QueuePtr<Json> update_dataset_items_queue = platform::make_queue<Json>();
    auto pipeline = std::make_unique<Pipeline<Json>>();

    platform::PartitionItemsOptions producer_options;
    producer_options.batch_size = platform::kVideoBatchSize;
    // One producer per partition, each identified by its partition number cast to int.
    for (const std::int64_t partition : unprocessed_partitions) {
      pipeline->add_producer(
          [rpc = args.rpc, dataset_id = args.dataset_id, partition, queue = dataset_items_queue,
           producer_options] {
            platform::partition_items_producer(*rpc, dataset_id, partition, *queue,
                                               producer_options);
          },
          static_cast<int>(partition));
    }

    log_info("Configuring pipeline stages");
    pipeline->add_stage(
        "Add Dataset Items Details",
        [shared](Json batch) -> std::optional<Json> {
          return coco_clip_import::add_mscoco_dataset_items_details(std::move(batch),
                                                                    shared->lookup);
        },
        dataset_items_queue, download_images_queue, kDetailsThreads);
    pipeline->add_stage(
        "Download Videos",
        [download = steps.batch_download_samples, args](Json batch) -> std::optional<Json> {
          return download(std::move(batch), args);
        },
        download_images_queue, calculate_image_properties_queue, kDownloadThreads);
    // The merge leaves the records on the frame entries, which the update
    // does not carry: each item takes every record of its matched frames.
    pipeline->add_stage(
        "Calculate Video Properties",
        [measure = steps.batch_calculate_sample_properties,
         shared](Json batch) -> std::optional<Json> {
          // The measured items replace the batch, and each object item's annotations are then
          // overwritten with the records of its matched frames.
          Json items = measure(std::move(batch), calculate_video_properties);
          for (Json& item : items) {
            if (item.is_object()) {
              item["annotations"] =
                  coco_clip_import::matched_frame_annotations(item, shared->lookup);
            }
          }
          return items;
        },
        calculate_image_properties_queue, update_dataset_items_queue, kPropertiesThreads);
    pipeline->add_stage(
        "Update Dataset Items",
        [rpc = args.rpc, dataset_id = args.dataset_id, version = args.dataset_version,
         options = steps.update](Json batch) -> std::optional<Json> {
          return batch_update_video_dataset_items(std::move(batch), *rpc, dataset_id, version,
                                                  options);
        },
        update_dataset_items_queue, nullptr, kUpdateThreads, true);
    // If the report fails with an Error, the names of the errored items are appended to its text;
    // with no errored items the original error is rethrown unchanged. Other exception types pass
    // through untouched.
    pipeline->add_stop_callback([args, unprocessed_partitions](std::vector<Json> results) {
      try {
        platform::submit_partition_status(results, *args.rpc, args.action_record_id,
                                          args.dataset_id, args.dataset_version, "detection",
                                          unprocessed_partitions);
      } catch (const Error& error) {
        const std::string names = errored_item_names(results);
        if (names.empty()) throw;
        // escape_unprintable keeps item names with odd bytes from corrupting the failure text.
        throw Error(std::string(error.what()) + ": " + escape_unprintable(names));
      }
    });
    log_info("Pipeline configuration complete");
    return pipeline;
  } catch (const std::exception& error) {
    // URLs are redacted only in the log line; the original exception is rethrown unchanged.
    log_error("Error setting up pipeline: %s", redact_urls_in_text(error.what()));
    throw;
  }
}

}  // namespace orvane_data_processing::video_ingest
