#pragma once
// The entry point of the reduced engine: from its Kafka settings to a built,
// not yet started pipeline.
//
//   auto pipeline = create_augment_job_pipeline(config);   // null: see the log
//   pipeline->start();
//   ...                                                    // later, any thread:
//   pipeline->request_stop();
//   pipeline->wait_to_finish_processing_and_stop();        // every consumed item published
//
// The consumer joins its group during the first polls after start(); until
// the group has assigned it the topic ("Kafka consumer of group ... assigned"
// in the log), messages sent to the topic are not read ("latest").

#include <memory>
#include <string>
#include <vector>

#include "augment_lite/dataset_item.hpp"
#include "core/json.hpp"
#include "core/kafka/kafka_settings.hpp"
#include "platform/pipeline.hpp"

namespace orvane_data_processing::augment_lite {

using LitePipeline = platform::Pipeline<DatasetItem>;

// The engine's settings, read from a JSON object.
struct LiteKafkaConfig {
  std::string consumer_topic;
  std::string producer_topic;
  std::vector<std::string> bootstrap_servers;
  std::string consumer_group = "augmentation_pipeline";
  // security_protocol, sasl_* and ssl_* in librdkafka's names.
  std::vector<kafka::KafkaSetting> security;

  // KeyError naming a missing "consumer_topic", "producer_topic" or
  // "bootstrap_servers"; TypeError when a topic or the group is not text or
  // the servers are not a list of texts (one text naming a broker included).
  static LiteKafkaConfig from_json(const Json& kafka_config);
};

// Five queues (1000, 500, 500, 500, 1000), the Kafka bridge, and on a new
// pipeline: the consuming loop as producer, then "Fetch Dataset Items" (2
// workers), "Download Images" (10), "Apply Augmentations" (8), "Update and
// Upload" (10) and "Publish Results" (2, the last stage, no push queue).
// TypeError when `kafka_config` is not an object. Any other failure (a
// missing key, a wrong kind, a Kafka client that cannot be made) is logged
// as "Error setting up data augmentation pipeline: <error>" and gives null.
std::unique_ptr<LitePipeline> create_augment_job_pipeline(const Json& kafka_config);

}  // namespace orvane_data_processing::augment_lite
