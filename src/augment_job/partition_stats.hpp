#pragma once
// The closing calls of the fixed augmentation job: the partition statistics
// of the new items, and their insertion into the dataset version.

#include <filesystem>

#include "core/json.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::augment_job {

// One entry {partitionNum, sampleCount, diskSizeMB, type "samples"} per
// distinct `partitionNumber`, in order of first occurrence; diskSizeMB sums
// each file's bytes / 1048576 as a real number. A bare `local_file_path` is
// taken inside `folder`. TypeError naming `dataset_items` unless it is a
// list; KeyError for an item without either key; the file system's error
// for a file that cannot be examined.
Json calculate_partition_stats(const Json& dataset_items, const std::filesystem::path& folder = {});

// POSTs {datasetId, datasetItems} to "/v2/dataset/insert_dataset_items" in
// one request and returns `batch`. The items are logged at debug level with
// URL queries and secrets hidden. ValueError carrying the backend's message
// when the answer is not a success.
const Json& batch_insert_dataset_items(const Json& batch, const Json& dataset_id,
                                       platform::RpcClient& rpc);

}  // namespace orvane_data_processing::augment_job
