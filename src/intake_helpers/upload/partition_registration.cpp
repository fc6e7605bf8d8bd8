/*
 * Builds and posts backend payloads for a dataset version's partitions.
 * complete_dataset_items_upload flattens the accepted partition_stats shapes through
 * as_record_list, keeps only sample partitions, sums their sampleCount and sends a four-field
 * entry for each. create_partition_stats drops null entries and posts the rest.
 * update_partitions_numbers fetches the dataset, takes its highest existing partitionNum and adds
 * it to each item's number. add_numbers and is_greater keep integer JSON in int64, switch to
 * double as soon as either side is a float, and reject non-numbers with TypeError.
 */
#include "intake_helpers/upload/partition_registration.hpp"

#include <vector>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "intake_helpers/constants.hpp"
#include "intake_helpers/upload/backend_answers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {
namespace {

// The list form of the accepted shapes of `partition_stats`.
std::vector<const Json*> as_record_list(const Json& partition_stats) {
  // The pointers point into partition_stats, so they stay valid only while the caller's value
  // lives unchanged.
  std::vector<const Json*> records;
  if (partition_stats.is_array()) {
    // The pair shape needs exactly two elements, an object then an array: [{A}, [{B}, {C}]] yields
    // A, B, C, while [{A}, {B}] is read as a plain list of two records.
    const bool is_pair = partition_stats.size() == 2 && partition_stats[0].is_object() &&
                         partition_stats[1].is_array();
    if (is_pair) {
      records.push_back(&partition_stats[0]);
      for (const Json& record : partition_stats[1]) records.push_back(&record);
    } else {
      for (const Json& record : partition_stats) records.push_back(&record);
    }
  } else {
    records.push_back(&partition_stats);
  }
  return records;
}

bool is_sample_partition(const Json& record) {
  const Json& type = required_member(record, "type");
  // A record must have "type", but a non-string type simply marks it as not a sample partition.
  return type.is_string() && type.get_ref<const std::string&>() == SAMPLES_PARTITION_TYPE;
}

Json add_numbers(const Json& a, const Json& b) {
  if (!a.is_number() || !b.is_number()) {
    throw odp::TypeError("cannot add " + odp::to_repr(a) + " and " + odp::to_repr(b));
  }
  // Example: 3 + 2 gives integer 5; 3 + 2.5 gives 5.5.
  if (a.is_number_float() || b.is_number_float()) return a.get<double>() + b.get<double>();
  return a.get<std::int64_t>() + b.get<std::int64_t>();
}

bool is_greater(const Json& a, const Json& b) {
  if (!a.is_number() || !b.is_number()) {
    throw odp::TypeError("cannot compare " + odp::to_repr(a) + " and " + odp::to_repr(b));
  }
  if (a.is_number_float() || b.is_number_float()) return a.get<double>() > b.get<double>();
  return a.get<std::int64_t>() > b.get<std::int64_t>();
}

}  // namespace

Json complete_dataset_items_upload(platform::RpcClient& rpc, const Json& dataset_id,
                                   const Json& partition_stats, const std::string& target_version,
                                   const std::string& source_version,
                                   const std::string& action_type) {
  odp::log_debug("partition_stats for complete_dataset_items_upload: %s",
                 odp::to_text(partition_stats));
  odp::log_info("Completing dataset items upload for dataset %s", odp::to_text(dataset_id));
  const std::vector<const Json*> records = as_record_list(partition_stats);

  // The total starts as integer 0, so integer counts stay integers; one float count makes the
  // total a float.
  Json total_sample = 0;
  Json partition_info = Json::array();
  for (const Json* record : records) {
    // Two passes over the same records: a sample record missing any field throws before a request
    // is made.
    if (!is_sample_partition(*record)) continue;
    total_sample = add_numbers(total_sample, required_member(*record, "sampleCount"));
  }
  for (const Json* record : records) {
    if (!is_sample_partition(*record)) continue;
    Json entry = Json::object();
    // Only these four keys are copied, so any other field of a record is left out of the payload.
    for (const char* key : {"partitionNum", "sampleCount", "diskSizeMB", "type"}) {
      entry[key] = required_member(*record, key);
    }
    partition_info.push_back(std::move(entry));
  }

  Json payload = Json::object();
  payload["action"] = action_type;
  payload["_id"] = dataset_id;
  payload["sourceVersion"] = source_version;
  payload["targetVersion"] = target_version;
  payload["totalSample"] = std::move(total_sample);
  payload["partitionInfo"] = std::move(partition_info);
  odp::log_info("Payload: %s", odp::to_text(payload));
  Json response = rpc.post("/v2/dataset/complete_dataset_items_upload", payload);
  odp::log_info("Response: %s", odp::to_text(response));
  // The response is logged first, so a refused completion still leaves its answer in the log.
  require_success(response, "Completing the dataset items upload");
  return response;
}

Json create_partition_stats(platform::RpcClient& rpc, const Json& partition_stats,
                            const Json& dataset_id, const std::string& target_version,
                            const std::string& source_version) {
  odp::log_info("Creating partition stats for dataset %s", odp::to_text(dataset_id));
  Json entries = Json::array();
  // A non-list throws before any request is sent.
  if (!partition_stats.is_array()) {
    throw odp::TypeError("partition stats must be a list, not " + odp::to_repr(partition_stats));
  }
  for (const Json& entry : partition_stats) {
    if (!entry.is_null()) entries.push_back(entry);
  }
  Json payload = Json::object();
  payload["datasetId"] = dataset_id;
  payload["sourceVersion"] = source_version;
  payload["targetVersion"] = target_version;
  payload["partitionStats"] = std::move(entries);
  const std::string path = "/v2/dataset/create-partition";
  odp::log_debug("Making request to %s with payload: %s", path, odp::to_text(payload));
  Json response = rpc.post(path, payload);
  odp::log_debug("response after calling create-partition API: %s", odp::to_text(response));
  require_success(response, "Creating partitions");
  return response;
}

Json& update_partitions_numbers(platform::RpcClient& rpc, const Json& dataset_id, Json& items,
                                const std::string& partition_key) {
  odp::log_info("Updating partition numbers for dataset %s", odp::to_text(dataset_id));
  try {
    // The dataset id is passed through encoded_id before it becomes part of the request path.
    const Json response = rpc.get("/v2/dataset/" + encoded_id(dataset_id));
    if (!response.is_object()) throw odp::TypeError("the dataset answer is not an object");
    const Json* data = odp::find_key(response, "data");
    // A missing or falsy data field, like a missing or falsy partitionStats below, means no
    // partitions, and the items come back unchanged.
    if (data == nullptr || !is_truthy(*data)) return items;
    if (!data->is_object()) throw odp::TypeError("the dataset's data is not an object");
    const Json* stats = odp::find_key(*data, "partitionStats");
    if (stats == nullptr || !is_truthy(*stats)) return items;
    if (!stats->is_array()) throw odp::TypeError("partitionStats is not a list");

    const Json* highest = nullptr;
    for (const Json& entry : *stats) {
      const Json& number = required_member(entry, "partitionNum");
      // Ties keep the first entry. Example: existing numbers 1, 3, 2 give 3, so items numbered 1
      // and 2 become 4 and 5.
      if (highest == nullptr || is_greater(number, *highest)) highest = &number;
    }
    // This check runs after the fetch, so a non-list items value still costs one request.
    if (!items.is_array()) throw odp::TypeError("items must be a list");
    // All new numbers first, so that a bad item leaves every item unchanged.
    std::vector<Json> renumbered;
    renumbered.reserve(items.size());
    for (const Json& item : items) {
      renumbered.push_back(add_numbers(*highest, required_member(item, partition_key)));
    }
    for (std::size_t i = 0; i < items.size(); ++i)
      items[i][partition_key] = std::move(renumbered[i]);
    return items;
  } catch (const std::exception& error) {
    odp::log_error("Error updating partition numbers: %s", error.what());
    throw;
  }
}

}  // namespace orvane_data_processing::intake_helpers
