#pragma once
// The streaming augmentation pipeline of one augmentation chain: pages of
// the source version's items come over Kafka, random draws of them are
// augmented with the strategies the probability manager picks, each new
// picture is uploaded to an address handed out over Kafka, and each new item
// is published on Kafka, until exactly the target is published.
//
// KafkaConfig (what the builder reads; other keys, consumer groups among
// them, are not):
//   "bootstrap_servers"   one "host:port" text for every client
//   "dataset_request_topic", "dataset_response_topic"        item pages
//   "upload_url_request_topic", "upload_url_response_topic"  upload addresses
//   "new_items_topic"     where the new items go
//   "page_size"           items per page (default 100)
//   "security_protocol", "sasl_*", "ssl_*"   passed to every client under
//                         librdkafka's names, masked in logs
// The readers are named "augmentation_pipeline_<n>" and
// "augmentation2_pipeline_<n>" (n from 1000 to 9999) and never commit.

#include <memory>

#include "augment_stream/image_data_item.hpp"
#include "augment_stream/pipeline_config.hpp"
#include "core/json.hpp"
#include "platform/pipeline.hpp"

namespace orvane_data_processing::augment_stream {

using StreamingPipeline = platform::Pipeline<ImageDataItem>;

// Builds the run (probability manager, six bounded queues of 1000, 500,
// 500, 500, 500 and 1000 items, the page and address clients, the producer
// of new items) and returns the pipeline, not started: the dataset item
// producer and the stages "Fetch Dataset Items" (2 workers), "Download
// Images" (10), "Fetch Upload URLs" (5), "Apply Augmentations" (8), "Upload
// and Publish" (10) and "Completion Monitor" (1, last), and a drain callback
// that flushes the new items (10 s), names the undelivered ones and closes
// the clients. `pipeline_config` must outlive the pipeline.
//
// When the build fails (a key missing or of the wrong kind, a Kafka client
// that cannot be made) it logs "Error setting up dynamic augmentation
// pipeline: <why>" and returns null; callers count the chain as failed.
std::unique_ptr<StreamingPipeline> create_probability_based_augmentation_pipeline(
    DynamicPipelineConfig& pipeline_config, const Json& kafka_config);

}  // namespace orvane_data_processing::augment_stream
