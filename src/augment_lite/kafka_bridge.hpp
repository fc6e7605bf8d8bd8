#pragma once
// The reduced engine's only contact with Kafka: a group consumer of the
// consumer topic and a producer of the producer topic, and the two loops
// bound to them and to the engine's first and last queues.
//
// consume_messages (the pipeline's producer) wraps each item message in a
// DatasetItem and queues it, polling in steps of `poll_step` until
// stop_requested() is true (or its queue is closed: the pipeline is torn
// down). produce_messages (every worker of "Publish
// Results") publishes each finished item's record until its queue is closed
// and drained. The last publisher to return shuts the bridge down in order:
// the producer flushes (at most `flush_timeout`), undelivered results are
// logged by item id, the consumer commits and closes, the producer closes.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "augment_lite/dataset_item.hpp"
#include "core/kafka/kafka_settings.hpp"
#include "platform/work_queue.hpp"

namespace orvane_data_processing::augment_lite {

struct KafkaBridgeOptions {
  std::string consumer_topic;
  std::string producer_topic;
  std::vector<std::string> bootstrap_servers;  // "host:port" each
  std::string consumer_group = "augmentation_pipeline";
  // librdkafka settings for both clients (security), applied as given.
  std::vector<kafka::KafkaSetting> settings;
  std::chrono::milliseconds poll_step{500};
  std::chrono::milliseconds flush_timeout{std::chrono::seconds(10)};
};

struct KafkaLoops {
  std::function<void()> consume_messages;
  std::function<void()> produce_messages;
};

// Creates the consumer (subscribed; it joins its group in the first polls),
// then the producer. KafkaError when either cannot be created.
KafkaLoops kafka_consumer_producer(const KafkaBridgeOptions& options,
                                   platform::QueuePtr<DatasetItem> dataset_items_queue,
                                   platform::QueuePtr<DatasetItem> output_queue,
                                   std::function<bool()> stop_requested);

}  // namespace orvane_data_processing::augment_lite
