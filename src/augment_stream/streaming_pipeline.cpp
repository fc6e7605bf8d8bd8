/*
 * Builds one run of the streaming augmentation pipeline from a Kafka configuration record. A
 * shared StreamRun holds the configuration reference, the probability manager, the run control,
 * the source cache and the three Kafka clients. register_stages chains a producer and six stages
 * through six bounded queues and adds a drain callback. Every registered callable captures the
 * shared run, so the run lives as long as any of them does. Any exception during the build is
 * logged, and the caller gets null instead of a half-built pipeline.
 */
#include "augment_stream/streaming_pipeline.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "augment_stream/dataset_item_producer.hpp"
#include "augment_stream/paginated_data_manager.hpp"
#include "augment_stream/probability_manager.hpp"
#include "augment_stream/run_control.hpp"
#include "augment_stream/source_image_cache.hpp"
#include "augment_stream/stream_settings.hpp"
#include "augment_stream/stream_stages.hpp"
#include "augment_stream/upload_url_manager.hpp"
#include "core/errors.hpp"
#include "core/kafka/kafka_settings.hpp"
#include "core/logging.hpp"
#include "core/random.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {
namespace {

using platform::make_queue;

// The drain callback waits this long for outstanding deliveries of new items before it names the
// undelivered ones.
constexpr std::chrono::seconds kFlushWait{10};

// Everything one run shares, in the order it is made; destroyed in reverse,
// so the publisher (whose last delivery reports count through the control
// and the manager) goes first.
struct StreamRun {
  // Members are initialized in declaration order, so the manager exists before control is built
  // from it; reordering the fields would hand the control an unbuilt manager.
  explicit StreamRun(DynamicPipelineConfig& run_config)
      : config(run_config), manager(run_config), control(manager) {}

  // Holds only references, so building it on every item costs nothing and always sees the same
  // manager and control.
  StageContext context() { return StageContext{config, manager, control}; }

  DynamicPipelineConfig& config;
  DynamicProbabilityDistributionManager manager;
  StreamRunControl control;
  SourceImageCache sources;
  // Both defaults are replaced by create_probability_based_augmentation_pipeline, from "page_size"
  // and from the environment.
  std::int64_t page_size = 100;
  std::chrono::seconds stall_timeout = kDefaultStallTimeout;
  // These three start null and are set during the build; the stage lambdas dereference them, so
  // stages may only be registered once all three exist.
  std::unique_ptr<PaginatedDataManager> data_manager;
  std::unique_ptr<UploadURLManager> upload_url_manager;
  std::unique_ptr<NewItemPublisher> publisher;
};

// Kind words for error messages: null reads "None", arrays and objects get plain words, and any
// other kind gets "a " before the library's type name.
std::string kind_of(const Json& value) {
  if (value.is_null()) return "None";
  if (value.is_array()) return "a list";
  if (value.is_object()) return "a dictionary";
  return "a " + std::string(value.type_name());
}

// A missing key throws KeyError with the key's name. A value that is not a string throws
// TypeError; for example, a list under "new_items_topic" gives "new_items_topic must be text, not
// a list".
std::string required_text(const Json& record, const char* key) {
  const Json* value = find_key(record, key);
  if (value == nullptr) throw KeyError(key);
  if (!value->is_string())
    throw TypeError(std::string(key) + " must be text, not " + kind_of(*value));
  return value->get<std::string>();
}

// One "host:port" text; a list of addresses, or none, is refused.
std::string broker_text(const Json* value) {
  // A missing key is reported as "None"; a list such as ["a:9092", "b:9092"] fails with "not a
  // list" rather than being joined.
  if (value == nullptr || !value->is_string()) {
    throw TypeError("bootstrap_servers must be one host:port text, not " +
                    (value == nullptr ? std::string("None") : kind_of(*value)));
  }
  return value->get<std::string>();
}

// An absent key gives 100. Only a JSON integer is accepted, so 100.0 or "100" throws TypeError,
// and the value is passed on unchanged.
std::int64_t page_size_of(const Json& record) {
  const Json* value = find_key(record, "page_size");
  if (value == nullptr) return 100;
  if (!value->is_number_integer()) {
    throw TypeError("page_size must be a whole number, not " + kind_of(*value));
  }
  return value->get<std::int64_t>();
}

// Appends a random number from 1000 to 9999, for example "augmentation_pipeline_4821", so separate
// runs are unlikely to share a consumer group.
std::string group_name(const char* prefix) {
  return prefix + std::to_string(random_source().uniform_int(1000, 9999));
}

// Each queue links one step to the next: the producer fills dataset_items_queue, and every stage
// reads the queue the previous one writes.
void register_stages(StreamingPipeline& pipeline, const std::shared_ptr<StreamRun>& run) {
  auto dataset_items_queue = make_queue<ImageDataItem>(1000);
  auto download_queue = make_queue<ImageDataItem>(500);
  auto upload_url_queue = make_queue<ImageDataItem>(500);
  auto augmentation_queue = make_queue<ImageDataItem>(500);
  auto upload_queue = make_queue<ImageDataItem>(500);
  auto output_queue = make_queue<ImageDataItem>(1000);

  // The producer holds only a plain pointer to the pipeline for its stop check, so the pipeline
  // must outlive the producer's work.
  StreamingPipeline* stoppable = &pipeline;
  pipeline.add_producer(
      [run, dataset_items_queue, stoppable] {
        consume_dataset_items(ProducerBindings{
            *run->data_manager, *dataset_items_queue, run->page_size, run->config, run->manager,
            run->control, *run->upload_url_manager, run->stall_timeout,
            [stoppable] { return stoppable->stop_requested(); }});
      },
      0);
  // The trailing numbers of each add_stage call are the worker counts listed in the header: 2, 10,
  // 5, 8, 10 and 1.
  pipeline.add_stage(
      "Fetch Dataset Items",
      [run](ImageDataItem item) {
        return fetch_dataset_items_stage(std::move(item), run->context());
      },
      dataset_items_queue, download_queue, 2);
  pipeline.add_stage(
      "Download Images",
      [run](ImageDataItem item) {
        return download_images_stage(std::move(item), *run->upload_url_manager, run->sources,
                                     run->context());
      },
      download_queue, upload_url_queue, 10);
  pipeline.add_stage(
      "Fetch Upload URLs",
      [run](ImageDataItem item) {
        return fetch_upload_urls_stage(std::move(item), *run->upload_url_manager, run->context());
      },
      upload_url_queue, augmentation_queue, 5);
  pipeline.add_stage(
      "Apply Augmentations",
      [run](ImageDataItem item) {
        return apply_augmentations_stage(std::move(item), run->context());
      },
      augmentation_queue, upload_queue, 8);
  pipeline.add_stage(
      "Upload and Publish",
      [run](ImageDataItem item) {
        return upload_and_publish_stage(std::move(item), *run->publisher, run->context());
      },
      upload_queue, output_queue, 10);
  // With no output queue, items that leave the monitor go nowhere.
  pipeline.add_stage(
      "Completion Monitor",
      [run](ImageDataItem item) {
        return completion_monitor_stage(std::move(item), run->context());
      },
      output_queue, nullptr, 1, true);
  // Flushing comes first, while the URL and page clients are still open. Delivery outcomes then
  // still reach the run's control and manager. Closing the address client wakes getters that are
  // still waiting, and stop_waiting releases the page producer.
  pipeline.add_drain_callback([run] {
    const std::vector<std::string> undelivered = run->publisher->flush(kFlushWait);
    if (!undelivered.empty()) {
      log_error("%d new items were not delivered within %d seconds: %s", undelivered.size(),
                kFlushWait.count(), to_text(Json(undelivered)));
    }
    run->upload_url_manager->close();
    run->data_manager->stop_waiting();
  });
}

}  // namespace

// Steps are ordered so that a bad stall setting or a missing topic fails before any Kafka client
// is made. The brokers entry is looked up early but only checked at broker_text, after the two
// page topics. The one client configuration is shared by all three clients.
std::unique_ptr<StreamingPipeline> create_probability_based_augmentation_pipeline(
    DynamicPipelineConfig& pipeline_config, const Json& kafka_config) {
  try {
    log_info("Setting up dynamic augmentation pipeline");
    auto run = std::make_shared<StreamRun>(pipeline_config);
    // Throws ValueError for an unusable ORVANE_AUGMENT_STALL_SECONDS, which ends the build before
    // Kafka is touched.
    run->stall_timeout = stall_timeout_from_environment();

    const Json* brokers = find_key(kafka_config, "bootstrap_servers");
    const std::string request_topic = required_text(kafka_config, "dataset_request_topic");
    const std::string response_topic = required_text(kafka_config, "dataset_response_topic");
    const std::string pages_group = group_name("augmentation_pipeline_");
    run->page_size = page_size_of(kafka_config);
    kafka::KafkaClientConfig client;
    client.bootstrap_servers = broker_text(brokers);
    client.settings = kafka::security_settings(kafka_config);
    if (!client.settings.empty()) {
      log_info("Kafka security settings: %s", kafka::describe_settings(client.settings));
    }
    run->data_manager = std::make_unique<PaginatedDataManager>(request_topic, response_topic,
                                                               client, pages_group, run->page_size);

    const std::string address_request_topic =
        required_text(kafka_config, "upload_url_request_topic");
    const std::string address_response_topic =
        required_text(kafka_config, "upload_url_response_topic");
    run->upload_url_manager =
        std::make_unique<UploadURLManager>(address_request_topic, address_response_topic, client,
                                           group_name("augmentation2_pipeline_"));

    run->publisher = std::make_unique<NewItemPublisher>(
        client, required_text(kafka_config, "new_items_topic"), StorageDomains::from_environment());

    auto pipeline = std::make_unique<StreamingPipeline>();
    register_stages(*pipeline, run);
    log_info("Dynamic augmentation pipeline configuration complete");
    return pipeline;
  } catch (const std::exception& error) {
    log_error("Error setting up dynamic augmentation pipeline: %s", error.what());
    return nullptr;
  }
}

}  // namespace orvane_data_processing::augment_stream
