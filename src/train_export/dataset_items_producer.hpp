#pragma once
// Producers that page every item of a dataset version out of the backend
// and put them, in small chunks (Json lists), on a pipeline queue. Pages are
// fetched concurrently; a page's chunks are queued as soon as it arrives. No
// end marker follows: the producer's return tells the pipeline it is done.
//
// A page whose fetch still fails after its attempts is logged, and the
// producer then raises (after its summary line), so a job never reports
// success over missing items.

#include <cstdint>
#include <string>

#include "core/json.hpp"
#include "platform/rpc_client.hpp"
#include "platform/work_queue.hpp"

namespace orvane_data_processing::train_export {

// Image items: pages of `request_batch_size`, chunks of at most
// `processing_batch_size`.
void dataset_items_producer(platform::RpcClient& rpc, const std::string& dataset_id,
                            const std::string& dataset_version,
                            const platform::QueuePtr<Json>& pipeline_queue,
                            std::int64_t request_batch_size = 1000,
                            std::int64_t processing_batch_size = 10);

// Video items of the export, for the export format `input_type`.
void video_dataset_items_producer(platform::RpcClient& rpc, const std::string& dataset_id,
                                  const std::string& dataset_version,
                                  const platform::QueuePtr<Json>& pipeline_queue,
                                  std::int64_t request_batch_size = 50,
                                  std::int64_t processing_batch_size = 1,
                                  const std::string& input_type = "davis");

}  // namespace orvane_data_processing::train_export
