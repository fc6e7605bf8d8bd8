/*
 * Moves dataset items between the backend and the processing pipeline, partition by partition.
 * get_unprocessed_partitions lists the partitions to work on, and partition_items_producer pages
 * each one into batches on a WorkQueue. The batch update functions send processed items back and
 * mark each one processed or errored. submit_partition_status then counts outcomes per partition,
 * adds the items PartitionTally recorded as lost, and posts one report. Batch elements may wrap
 * their item under sample_details, so every step reaches the item through batch_element_item.
 */
#include "platform/partition_items.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform {
namespace {

constexpr const char* kPartitionKey = "partitionNum";

// Runs `call` up to `retry.attempts` times; the last failure is raised.
template <typename Call>
auto with_retries(const RetryPolicy& retry, const std::string& what, Call&& call) {
  // At least one attempt is made, even when attempts is 0 or negative. The pause grows with each
  // attempt: with 500 ms and 3 attempts, failures sleep 500 ms, then 1000 ms, and the third
  // failure is rethrown.
  const int attempts = std::max(1, retry.attempts);
  for (int attempt = 1;; ++attempt) {
    try {
      return call();
    } catch (const std::exception& error) {
      if (attempt >= attempts) throw;
      log_warning("%s failed (attempt %d of %d): %s", what, attempt, attempts,
                  redact_urls_in_text(error.what()));
      std::this_thread::sleep_for(retry.pause * attempt);
    }
  }
}

// Only an integer partitionNum counts. A missing or non-integer value gives nullopt, which callers
// file under -1.
std::optional<std::int64_t> partition_of(const Json& item) {
  const Json* number = find_key(item, kPartitionKey);
  if (number == nullptr || !number->is_number_integer()) return std::nullopt;
  return number->get<std::int64_t>();
}

// What goes back to the backend of one item: its fields, `_id` first,
// without the addresses the backend handed out or the worker's local path.
Json update_entry(const Json& item) {
  Json entry = Json::object();
  if (const Json* id = find_key(item, "_id")) entry["_id"] = *id;
  for (const auto& [key, value] : item.items()) {
    // Leaves out the file location, the local path and the status, so none of them go back in the
    // update.
    if (key == "_id" || key == "fileLocation" || key == "local_file_path" || key == "status") {
      continue;
    }
    entry[key] = value;
  }
  return entry;
}

// A video item's entry: its id as `datasetItemId` and the version, then its
// fields without the file records the backend keeps.
Json video_update_entry(const Json& item, const std::string& version) {
  // Unlike update_entry, the id goes out as datasetItemId with the version beside it, and
  // fileInfoResponse is also left out.
  Json entry = Json::object();
  if (const Json* id = find_key(item, "_id")) entry["datasetItemId"] = *id;
  entry["version"] = version;
  for (const auto& [key, value] : item.items()) {
    if (key == "_id" || key == "fileInfoResponse" || key == "fileLocation" ||
        key == "local_file_path" || key == "status") {
      continue;
    }
    entry[key] = value;
  }
  return entry;
}

// Only `success` is read: a report or an update answers an empty `data`.
void require_accepted(const Json& response, const std::string& what) {
  // A missing success counts as false, so any answer without a truthy success raises ValueError,
  // with the backend's message when that message is text.
  if (is_truthy(response.value("success", Json(false)))) return;
  const Json* message = find_key(response, "message");
  throw ValueError(what + " refused: " +
                   (message != nullptr && message->is_string() ? message->get<std::string>()
                                                               : std::string("no message")));
}

// One PUT of the batch's entries to `path`; every element then carries the
// outcome as its item's `status`.
template <typename MakeEntry>
Json send_batch_update(Json batch, RpcClient& rpc, const char* path, const std::string& dataset_id,
                       const std::string& version, const RetryPolicy& retry,
                       const MakeEntry& make_entry) {
  require_type(batch.is_array(), "batch", "a list");
  // An empty batch is returned without a request. A failure after the last retry is logged, not
  // thrown, so the batch still comes back with every item marked errored for the final report.
  if (batch.empty()) return batch;
  Json payload = Json::object();
  payload["datasetId"] = dataset_id;
  payload["version"] = version;
  Json& entries = payload["items"] = Json::array();
  for (const Json& element : batch) entries.push_back(make_entry(batch_element_item(element)));

  const char* status = "processed";
  try {
    with_retries(retry, fmt::format("Update of {} dataset items", batch.size()), [&] {
      require_accepted(rpc.put(path, payload), "update");
      return 0;
    });
  } catch (const std::exception& error) {
    log_error("Error updating %d dataset items: %s", batch.size(),
              redact_urls_in_text(error.what()));
    status = "errored";
  }
  for (Json& element : batch) batch_element_item(element)["status"] = status;
  return batch;
}

// Results hold whole batches (arrays) or single items (objects). Each element is visited once, and
// other values are ignored.
template <typename Visit>
void for_each_result_item(const std::vector<Json>& results, Visit&& visit) {
  for (const Json& result : results) {
    if (result.is_array()) {
      for (const Json& element : result) visit(element);
    } else if (result.is_object()) {
      visit(result);
    }
  }
}

}  // namespace

std::vector<std::int64_t> get_unprocessed_partitions(RpcClient& rpc, const std::string& dataset_id,
                                                     const std::string& dataset_version) {
  const Json response =
      rpc.get("/v2/dataset/partition/unprocessed?datasetId=" + url_encode(dataset_id) +
              "&datasetVersion=" + url_encode(dataset_version));
  const Json& data = require_backend_data(response, "unprocessed partitions request");
  const Json* partitions = find_key(data, "partitions");
  if (partitions == nullptr || !partitions->is_array()) {
    throw ValueError("unprocessed partitions request failed: the answer holds no partition list");
  }
  std::vector<std::int64_t> numbers;
  numbers.reserve(partitions->size());
  // Every entry must be an integer; one bad entry fails the whole call instead of being skipped.
  for (const Json& number : *partitions) {
    if (!number.is_number_integer()) {
      throw ValueError("unprocessed partitions request failed: a partition is no whole number");
    }
    numbers.push_back(number.get<std::int64_t>());
  }
  return numbers;
}

void partition_items_producer(RpcClient& rpc, const std::string& dataset_id, std::int64_t partition,
                              WorkQueue<Json>& pipeline_queue,
                              const PartitionItemsOptions& options) {
  if (options.page_size < 1 || options.batch_size == 0) {
    throw ValueError("partition items need a page size and a batch size of at least 1");
  }
  const std::string query = "/v2/dataset/partition/items?datasetId=" + url_encode(dataset_id) +
                            fmt::format("&partitionNumber={}", partition);
  std::int64_t received = 0;
  for (std::int64_t page_number = 0;; ++page_number) {
    const std::string path =
        query + fmt::format("&pageNumber={}&pageSize={}", page_number, options.page_size);
    Json data = with_retries(
        options.retry, fmt::format("Partition {} page {}", partition, page_number), [&] {
          Json response = rpc.get(path);
          require_backend_data(response, "partition items request");
          Json page = std::move(response["data"]);
          const Json* items = find_key(page, "items");
          if (items == nullptr || !items->is_array()) {
            throw ValueError("partition items request failed: the answer holds no item list");
          }
          return page;
        });
    Json& items = data["items"];
    const std::optional<std::int64_t> total =
        data.contains("totalCount") && data["totalCount"].is_number_integer()
            ? std::optional(data["totalCount"].get<std::int64_t>())
            : std::nullopt;
    const auto page_items = static_cast<std::int64_t>(items.size());
    received += page_items;
    for (Json& item : items) {
      // Items that came back without a partitionNum get this partition, so later tallies and the
      // report file them under it.
      if (item.is_object() && !item.contains(kPartitionKey)) item[kPartitionKey] = partition;
    }
    for (Json& batch : chunk_items(std::move(items), options.batch_size)) {
      pipeline_queue.put(std::move(batch));
    }
    // With totalCount, paging stops once that many items have arrived: a total of 250 with page
    // size 100 stops after pages of 100, 100 and 50. Without it, a short page ends paging: 100,
    // 100, 37 stops after the third. An empty page stops it either way.
    const bool more = total ? received < *total : page_items == options.page_size;
    if (page_items == 0 || !more) break;
  }
  log_info("Partition %d: %d items queued", partition, received);
}

// Both overloads return the item under sample_details when it is present, else the element itself.
// This mutable one lets status be written onto the inner item.
Json& batch_element_item(Json& element) {
  if (element.is_object()) {
    const auto found = element.find("sample_details");
    if (found != element.end()) return *found;
  }
  return element;
}

const Json& batch_element_item(const Json& element) {
  const Json* details = find_key(element, "sample_details");
  return details != nullptr ? *details : element;
}

RetryPolicy import_retry_policy() {
  // Computed once per process. The setting, when set and not empty, gives the pause in
  // milliseconds, with negatives clamped to 0. Later changes to the variable have no effect.
  static const RetryPolicy policy = [] {
    RetryPolicy configured;
    if (const char* value = std::getenv(kImportRetryPauseSetting); value != nullptr && *value) {
      configured.pause = std::chrono::milliseconds(std::max<std::int64_t>(0, parse_int(value)));
    }
    return configured;
  }();
  return policy;
}

Json batch_update_dataset_items(Json batch, RpcClient& rpc, const std::string& dataset_id,
                                const std::string& version, const RetryPolicy& retry) {
  return send_batch_update(std::move(batch), rpc, "/v2/dataset/update-dataset-items/", dataset_id,
                           version, retry, update_entry);
}

Json batch_update_video_dataset_items(Json batch, RpcClient& rpc, const std::string& dataset_id,
                                      const std::string& version, const RetryPolicy& retry) {
  return send_batch_update(
      std::move(batch), rpc, "/v2/dataset/update-video-dataset-items/", dataset_id, version, retry,
      [&version](const Json& item) { return video_update_entry(item, version); });
}

// Same as batch_update_video_dataset_items, except that the item's fileInfoResponse is put back
// into the entry.
Json batch_update_video_items(Json batch, RpcClient& rpc, const std::string& dataset_id,
                              const std::string& version, const RetryPolicy& retry) {
  return send_batch_update(std::move(batch), rpc, "/v2/dataset/update-video-dataset-items/",
                           dataset_id, version, retry, [&version](const Json& item) {
                             Json entry = video_update_entry(item, version);
                             if (const Json* files = find_key(item, "fileInfoResponse")) {
                               entry["fileInfoResponse"] = *files;
                             }
                             return entry;
                           });
}

void PartitionTally::add_skipped(std::int64_t partition, std::int64_t count) {
  std::lock_guard lock(mutex_);
  counts_[partition].skipped += count;
}

void PartitionTally::add_errored(std::int64_t partition, std::int64_t count) {
  std::lock_guard lock(mutex_);
  counts_[partition].errored += count;
}

void PartitionTally::add_skipped_items(const Json& items) {
  add(items, false);
}

void PartitionTally::add_errored_items(const Json& items) {
  add(items, true);
}

// Input that is not an array is ignored; one lock covers the whole list.
void PartitionTally::add(const Json& items, bool errored) {
  if (!items.is_array()) return;
  std::lock_guard lock(mutex_);
  for (const Json& element : items) {
    // An item without a partition is still a lost item: it counts under -1.
    const std::int64_t partition = partition_of(batch_element_item(element)).value_or(-1);
    (errored ? counts_[partition].errored : counts_[partition].skipped) += 1;
  }
}

std::map<std::int64_t, PartitionTally::Counts> PartitionTally::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::map<std::int64_t, PartitionCounts> submit_partition_status(
    const std::vector<Json>& results, RpcClient& rpc, const std::string& action_record_id,
    const std::string& dataset_id, const std::string& version, const std::string& annotation_type,
    const std::vector<std::int64_t>& partitions, const PartitionTally* tally) {
  std::map<std::int64_t, PartitionCounts> counts;
  // order starts as the requested partitions in their given order. counts_of creates a zeroed
  // entry on first sight and appends any partition not yet listed, so the report lists the
  // requested partitions first, then others in the order they were first met.
  std::vector<std::int64_t> order = partitions;
  const auto counts_of = [&](std::int64_t partition) -> PartitionCounts& {
    auto [entry, added] = counts.try_emplace(partition);
    if (added && std::find(order.begin(), order.end(), partition) == order.end()) {
      order.push_back(partition);
    }
    return entry->second;
  };
  for (std::int64_t partition : partitions) counts_of(partition);
  for_each_result_item(results, [&](const Json& element) {
    const Json& item = batch_element_item(element);
    PartitionCounts& entry = counts_of(partition_of(item).value_or(-1));
    const Json* status = find_key(item, "status");
    // Any status other than processed, including none, counts as errored. is_complete is read from
    // the outer element, and only an explicit false makes a processed item incomplete.
    if (status == nullptr || *status != "processed") {
      ++entry.errored;
    } else if (const Json* complete = find_key(element, "is_complete");
               complete != nullptr && complete->is_boolean() && !complete->get<bool>()) {
      ++entry.incomplete;
    } else {
      ++entry.processed;
    }
  });
  // Lost items add to the skipped and errored counts of their partition, which may create entries
  // such as -1.
  if (tally != nullptr) {
    for (const auto& [partition, lost] : tally->counts()) {
      PartitionCounts& entry = counts_of(partition);
      entry.skipped += lost.skipped;
      entry.errored += lost.errored;
    }
  }

  Json report = Json::object();
  report["datasetId"] = dataset_id;
  report["version"] = version;
  report["actionRecordId"] = action_record_id;
  report["annotationType"] = annotation_type;
  Json& entries = report["partitions"] = Json::array();
  std::int64_t skipped = 0;
  std::int64_t errored = 0;
  std::string errored_by_partition;
  for (std::int64_t partition : order) {
    const PartitionCounts& entry = counts.at(partition);
    entries.push_back(Json{{"partitionNum", partition},
                           {"processed", entry.processed},
                           {"incomplete", entry.incomplete},
                           {"skipped", entry.skipped},
                           {"errored", entry.errored}});
    skipped += entry.skipped;
    if (entry.errored > 0) {
      errored += entry.errored;
      // Builds text such as "partition 2: 3, partition 7: 2" for the final error.
      errored_by_partition += fmt::format(
          "{}partition {}: {}", errored_by_partition.empty() ? "" : ", ", partition, entry.errored);
    }
  }
  // The report is posted before any error is raised, so the backend gets the counts either way. A
  // refused report raises ValueError, and no counts are returned.
  require_accepted(rpc.post("/v2/dataset/partition/status", report), "partition status report");
  log_info("Partition status submitted for %d partitions", order.size());
  if (skipped > 0) log_warning("%d dataset items were skipped", skipped);
  // Skipped items only log a warning. Any errored item makes the call throw after reporting, for
  // example "5 dataset items were not processed (partition 2: 3, partition 7: 2)".
  if (errored > 0) {
    throw Error(
        fmt::format("{} dataset items were not processed ({})", errored, errored_by_partition));
  }
  return counts;
}

}  // namespace orvane_data_processing::platform
