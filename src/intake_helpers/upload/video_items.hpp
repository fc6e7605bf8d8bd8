#pragma once
// Single backend calls of a client-side video upload: the address of a
// partition's uploaded annotations, and blank video items of a partition.

#include "core/json.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::intake_helpers {

// Records the storage address of one partition's annotations. Returns the
// backend's answer as it is, whatever its `success`.
Json update_annotation_bucket_url(platform::RpcClient& rpc, const Json& dataset_id,
                                  const Json& partition_number, const Json& annotation_bucket_url);

// Creates `num_dataset_items` blank video items in a partition of a dataset
// version and returns their ids (the answer's `data`). Throws
// BackendRequestFailed when the backend refuses, KeyError when a successful
// answer carries no `data`.
Json create_video_blank_dataset_items(const Json& partition_number, platform::RpcClient& rpc,
                                      const Json& dataset_id, const Json& dataset_version,
                                      const Json& num_dataset_items, const Json& project_id);

}  // namespace orvane_data_processing::intake_helpers
