/*
 * Closes the augmentation job with two steps. The first groups the new items by partition number
 * and sums their counts and file sizes from the run's folder. The second posts every item in one
 * insertion request and checks its answer.
 */
#include "augment_job/partition_stats.hpp"

#include <cstdint>
#include <string>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "intake_helpers/constants.hpp"
#include "platform/action_status.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::augment_job {
namespace {

constexpr double kBytesPerMebibyte = 1048576.0;

}  // namespace

// Works in one pass, with a linear search of the entries built so far for each item. For example,
// two items in partition 3 with files of 1048576 and 524288 bytes give {partitionNum 3,
// sampleCount 2, diskSizeMB 1.5}.
Json calculate_partition_stats(const Json& dataset_items, const fs::path& folder) {
  odp::require_type(dataset_items.is_array(), "dataset_items", "a list");
  Json entries = Json::array();
  for (const Json& item : dataset_items) {
    const Json& number = require_key(item, "partitionNumber");
    const fs::path path =
        folder / require_text(require_key(item, "local_file_path"), "local_file_path");
    const double megabytes = static_cast<double>(fs::file_size(path)) / kBytesPerMebibyte;
    Json* entry = nullptr;
    // An entry is added only when none matches, so at most one entry has this number.
    for (Json& known : entries) {
      if (known["partitionNum"] == number) entry = &known;
    }
    if (entry == nullptr) {
      Json fresh = Json::object();
      fresh["partitionNum"] = number;
      fresh["sampleCount"] = 0;
      fresh["diskSizeMB"] = 0.0;
      fresh["type"] = intake_helpers::SAMPLES_PARTITION_TYPE;
      entries.push_back(std::move(fresh));
      // Taken after push_back; no pointer into entries is kept from one item to the next.
      entry = &entries.back();
    }
    (*entry)["sampleCount"] = (*entry)["sampleCount"].get<std::int64_t>() + 1;
    (*entry)["diskSizeMB"] = (*entry)["diskSizeMB"].get<double>() + megabytes;
  }
  return entries;
}

const Json& batch_insert_dataset_items(const Json& batch, const Json& dataset_id,
                                       platform::RpcClient& rpc) {
  odp::log_debug("batch to insert: %s", platform::masked_text(batch));
  Json payload = Json::object();
  payload["datasetId"] = dataset_id;
  payload["datasetItems"] = batch;
  const Json response = rpc.post("/v2/dataset/insert_dataset_items", payload);
  odp::log_info("Response from insert: %s", platform::redacted_text(response));
  const Json* success = odp::find_key(response, "success");
  // A missing or falsy "success" is a failure even when the request itself returned.
  if (success == nullptr || !platform::is_truthy(*success)) {
    const Json* message = odp::find_key(response, "message");
    throw odp::ValueError(
        "Inserting the augmented items failed: " +
        (message != nullptr ? odp::to_text(*message) : std::string("no message")));
  }
  // Returns a reference to the caller's own batch, which must stay alive while it is used.
  return batch;
}

}  // namespace orvane_data_processing::augment_job
