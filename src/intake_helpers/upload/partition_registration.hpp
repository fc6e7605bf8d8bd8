#pragma once
// Backend calls that tell the platform about a dataset version's partitions:
// the end of a client-side upload, the registration of partitions, and the
// renumbering of new partitions behind the existing ones.

#include <string>

#include "core/json.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::intake_helpers {

// Reports the end of an upload: the sample total and one four-key entry per
// sample partition ("files" is never sent). `partition_stats` is a list of
// partition records, a pair [first record, [further records]], or a single
// record object. Returns the backend's answer; throws BackendRequestFailed
// when its `success` is false and KeyError for a record missing a field.
Json complete_dataset_items_upload(platform::RpcClient& rpc, const Json& dataset_id,
                                   const Json& partition_stats,
                                   const std::string& target_version = "v1.0",
                                   const std::string& source_version = "",
                                   const std::string& action_type = "data_import");

// Registers partition entries (null entries left out, the rest sent as they
// are) for a dataset version. Returns the answer; throws BackendRequestFailed
// when its `success` is false.
Json create_partition_stats(platform::RpcClient& rpc, const Json& partition_stats,
                            const Json& dataset_id, const std::string& target_version,
                            const std::string& source_version = "");

// Adds the highest partition number the dataset already has to the number
// each item carries under `partition_key`, in place, and returns `items`.
// A dataset without partitions leaves the items untouched. Every new number
// is computed before any item changes, so an error (raised to the caller)
// leaves all items as they were.
Json& update_partitions_numbers(platform::RpcClient& rpc, const Json& dataset_id, Json& items,
                                const std::string& partition_key = "partitionNum");

}  // namespace orvane_data_processing::intake_helpers
