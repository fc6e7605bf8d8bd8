#pragma once
// The import side's item traffic, shared by every server pipeline that
// processes a dataset partition by partition (the importers, the video
// ingest) and by the jobs that write items back (labelling):
//
//   GET  /v2/dataset/partition/unprocessed?datasetId=&datasetVersion=
//        -> data {"partitions": [N, ...]}
//   GET  /v2/dataset/partition/items?datasetId=&partitionNumber=&pageNumber=&pageSize=
//        -> data {"items": [...], "totalCount": T}            (pages from 0)
//   PUT  /v2/dataset/update-dataset-items/  {"datasetId", "version", "items"}
//   PUT  /v2/dataset/update-video-dataset-items/  {"datasetId", "version", "items"}
//   POST /v2/dataset/partition/status       {"datasetId", "version", "actionRecordId",
//        "annotationType", "partitions": [{"partitionNum", "processed",
//        "incomplete", "skipped", "errored"}]}
//
// No item is lost silently: an update that fails for good marks its items
// `status` "errored", items left out or lost by a stage are tallied per
// partition, and the partition report raises when any item errored.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/rpc_client.hpp"
#include "platform/work_queue.hpp"

namespace orvane_data_processing::platform {

// Items per batch a partition producer queues: images, or whole videos.
inline constexpr std::size_t kImageBatchSize = 10;
inline constexpr std::size_t kVideoBatchSize = 5;

// How often a backend call is tried, and the pause before the n-th retry
// (pause x n). Tests pass a zero pause.
struct RetryPolicy {
  int attempts = 3;
  std::chrono::milliseconds pause{std::chrono::seconds(1)};
};

// The setting of the pause of the import's backend retries, in milliseconds.
inline constexpr const char* kImportRetryPauseSetting = "ORVANE_IMPORT_RETRY_PAUSE_MS";

// 3 attempts, the pause from ORVANE_IMPORT_RETRY_PAUSE_MS (default 1000).
RetryPolicy import_retry_policy();

// The sample partitions of the version not processed yet, ascending as the
// backend lists them. ValueError when the backend refuses or the answer holds
// no list of whole numbers.
std::vector<std::int64_t> get_unprocessed_partitions(RpcClient& rpc, const std::string& dataset_id,
                                                     const std::string& dataset_version);

struct PartitionItemsOptions {
  std::size_t batch_size = kImageBatchSize;
  std::int64_t page_size = 100;
  RetryPolicy retry = import_retry_policy();
};

// Producer of one partition: pages its items in from page 0 until
// `totalCount` items (or a short or empty page) arrived, and puts them on
// `pipeline_queue` in batches (Json arrays) of at most `batch_size`. An item
// without `partitionNum` gets `partition`, so every item can be counted
// under its partition at the end. A page is tried `retry.attempts` times,
// then the last error is raised (the pipeline's wait rethrows it).
void partition_items_producer(RpcClient& rpc, const std::string& dataset_id, std::int64_t partition,
                              WorkQueue<Json>& pipeline_queue,
                              const PartitionItemsOptions& options = {});

// The item a batch element stands for: the `sample_details` of a
// processed-item entry {"sample_details", "is_complete"} (whatever it holds),
// else the element itself.
Json& batch_element_item(Json& element);
const Json& batch_element_item(const Json& element);

// Writes a batch back: one PUT of every item (fields merged by the backend;
// `fileLocation` and `local_file_path` are not sent, they are addresses, not
// item data), tried `retry.attempts` times. Then every item gets `status`
// "processed", or "errored" when every attempt failed (logged; not raised,
// so the partition report counts them). `batch` is a list of items or of
// processed-item entries; it is returned with the statuses set.
Json batch_update_dataset_items(Json batch, RpcClient& rpc, const std::string& dataset_id,
                                const std::string& version,
                                const RetryPolicy& retry = import_retry_policy());

// The same for import-side video items: one PUT
// /v2/dataset/update-video-dataset-items/ {"datasetId", "version", "items":
// [{"datasetItemId", "version", field: value, ...}]}, without the item's
// `fileInfoResponse` (the backend's own file records and their addresses).
Json batch_update_video_dataset_items(Json batch, RpcClient& rpc, const std::string& dataset_id,
                                      const std::string& version,
                                      const RetryPolicy& retry = import_retry_policy());

// The same with the item's `fileInfoResponse`, for importers whose frames
// carry their annotations there (the tracking importers).
Json batch_update_video_items(Json batch, RpcClient& rpc, const std::string& dataset_id,
                              const std::string& version,
                              const RetryPolicy& retry = import_retry_policy());

// Items that never reach the last stage, counted per partition by the
// stages that lose them. Thread-safe.
class PartitionTally {
 public:
  // Left out on purpose by a stage (no details for them): reported, warned.
  void add_skipped(std::int64_t partition, std::int64_t count);
  // Lost to a stage failure: reported as errored, failing the import.
  void add_errored(std::int64_t partition, std::int64_t count);
  // Counts every item of a batch (a list of items or entries) under its partition.
  void add_skipped_items(const Json& items);
  void add_errored_items(const Json& items);

  struct Counts {
    std::int64_t skipped = 0;
    std::int64_t errored = 0;
  };
  std::map<std::int64_t, Counts> counts() const;

 private:
  void add(const Json& items, bool errored);

  mutable std::mutex mutex_;
  std::map<std::int64_t, Counts> counts_;
};

struct PartitionCounts {
  std::int64_t processed = 0;   // written, complete
  std::int64_t incomplete = 0;  // written, marked incomplete by the importer
  std::int64_t skipped = 0;
  std::int64_t errored = 0;
};

// The stop callback of the import pipelines: counts the last stage's items
// (`results`: lists of items or entries carrying `status`) per partition,
// adds the tally, and posts one entry per partition (those of `partitions`
// first, in order, then any other an item names). Then logs one warning with
// the number of skipped items, and raises Error naming the errored items
// per partition when there are any, after the report went out. Raises
// ValueError when the backend refuses the report.
std::map<std::int64_t, PartitionCounts> submit_partition_status(
    const std::vector<Json>& results, RpcClient& rpc, const std::string& action_record_id,
    const std::string& dataset_id, const std::string& version, const std::string& annotation_type,
    const std::vector<std::int64_t>& partitions, const PartitionTally* tally = nullptr);

}  // namespace orvane_data_processing::platform
