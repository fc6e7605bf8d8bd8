/*
 * Reads the Kafka configuration, creates five bounded queues and wires the reduced engine: the
 * Kafka consume loop as its producer, four loop stages between the queues, and the Kafka publish
 * loop as the last stage. Any exception while building is logged with addresses redacted and turns
 * into a null pipeline instead of a throw; only a configuration that is not an object raises,
 * because it is checked before the try.
 */
#include "augment_lite/pipeline_builder.hpp"

#include <utility>

#include "augment_lite/kafka_bridge.hpp"
#include "augment_lite/stages.hpp"
#include "core/errors.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_lite {
namespace {

const Json& required(const Json& config, const char* key) {
  const auto found = config.find(key);
  // A missing key raises KeyError naming it; a key that is present with a null value passes here
  // and fails in text_of instead.
  if (found == config.end()) throw KeyError(key);
  return *found;
}

std::string text_of(const Json& value, const char* key) {
  require_type(value.is_string(), key, "text");
  return value.get<std::string>();
}

std::vector<std::string> servers_of(const Json& value) {
  require_type(value.is_array(), "bootstrap_servers", "a list of broker addresses");
  std::vector<std::string> servers;
  // Each entry must be text; one non-text entry fails the whole list.
  for (const Json& server : value) servers.push_back(text_of(server, "a broker address"));
  return servers;
}

// A stage of the form (pull, push) as the runner's loop form.
LitePipeline::LoopStageFn loop_of(void (*stage)(LiteQueue&, LiteQueue&)) {
  // The push queue is dereferenced without a check, so loop_of suits only stages that have a next
  // queue; "Publish Results" gets its own lambda instead.
  return [stage](LiteQueue& pull, LiteQueue* push) { stage(pull, *push); };
}

}  // namespace

LiteKafkaConfig LiteKafkaConfig::from_json(const Json& kafka_config) {
  require_type(kafka_config.is_object(), "the Kafka configuration", "a JSON object");
  LiteKafkaConfig config;
  config.consumer_topic = text_of(required(kafka_config, "consumer_topic"), "consumer_topic");
  config.producer_topic = text_of(required(kafka_config, "producer_topic"), "producer_topic");
  config.bootstrap_servers = servers_of(required(kafka_config, "bootstrap_servers"));
  // consumer_group is optional; when it is absent, the value already in config is kept.
  if (const auto group = kafka_config.find("consumer_group"); group != kafka_config.end()) {
    config.consumer_group = text_of(*group, "consumer_group");
  }
  config.security = kafka::security_settings(kafka_config);
  return config;
}

std::unique_ptr<LitePipeline> create_augment_job_pipeline(const Json& kafka_config) {
  require_type(kafka_config.is_object(), "the Kafka configuration", "a JSON object");
  log_info("Setting up data augmentation pipeline");
  try {
    // The queues at the two Kafka ends hold 1000 items each, the three between stages 500 each.
    auto dataset_items_queue = platform::make_queue<DatasetItem>(1000);
    auto download_queue = platform::make_queue<DatasetItem>(500);
    auto augmentation_queue = platform::make_queue<DatasetItem>(500);
    auto update_queue = platform::make_queue<DatasetItem>(500);
    auto output_queue = platform::make_queue<DatasetItem>(1000);

    const LiteKafkaConfig config = LiteKafkaConfig::from_json(kafka_config);
    auto pipeline = std::make_unique<LitePipeline>();
    KafkaBridgeOptions bridge;
    bridge.consumer_topic = config.consumer_topic;
    bridge.producer_topic = config.producer_topic;
    bridge.bootstrap_servers = config.bootstrap_servers;
    bridge.consumer_group = config.consumer_group;
    bridge.settings = config.security;
    KafkaLoops loops =
        kafka_consumer_producer(bridge, dataset_items_queue, output_queue,
                                [stages = pipeline.get()] { return stages->stop_requested(); });

    pipeline->add_producer(std::move(loops.consume_messages), 0);
    // Worker counts are 2, 10, 8 and 10, then 2 publishers; each publisher runs produce_messages
    // until the output queue is closed and drained, and the last of them shuts the bridge down.
    pipeline->add_loop_stage("Fetch Dataset Items", loop_of(fetch_dataset_items_stage),
                             dataset_items_queue, download_queue, 2);
    pipeline->add_loop_stage("Download Images", loop_of(download_images_stage), download_queue,
                             augmentation_queue, 10);
    pipeline->add_loop_stage("Apply Augmentations", loop_of(apply_augmentations_stage),
                             augmentation_queue, update_queue, 8);
    pipeline->add_loop_stage("Update and Upload", loop_of(update_and_upload_stage), update_queue,
                             output_queue, 10);
    pipeline->add_loop_stage(
        "Publish Results",
        [publish = std::move(loops.produce_messages)](LiteQueue&, LiteQueue*) { publish(); },
        output_queue, nullptr, 2, /*is_last_stage=*/true);
    log_info("Data augmentation pipeline configuration complete");
    return pipeline;
  } catch (const std::exception& error) {
    log_error("Error setting up data augmentation pipeline: %s", redact_urls_in_text(error.what()));
    return nullptr;
  }
}

}  // namespace orvane_data_processing::augment_lite
