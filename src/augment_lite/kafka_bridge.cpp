/*
 * Connects the reduced engine to Kafka through one shared Bridge that owns a group consumer and a
 * producer built from the same client settings. The consume loop polls records, wraps each in a
 * DatasetItem and puts it on the first queue; each publish loop takes finished items from the
 * output queue and sends their records, while a delivery callback counts the outcomes. The
 * publisher that finishes last runs shut_down once: it waits under consumer_mutex_ for the consume
 * loop to leave, then flushes, commits, closes the consumer and destroys the producer. Both loops
 * hold the bridge by shared_ptr, so it outlives whichever returns first.
 */
#include "augment_lite/kafka_bridge.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/kafka/kafka_group_consumer.hpp"
#include "core/kafka/kafka_producer.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_lite {
namespace {

std::string joined(const std::vector<std::string>& servers) {
  std::string text;
  // Joins with commas, e.g. {"a:9092", "b:9092"} gives "a:9092,b:9092"; an empty list gives "".
  for (const auto& server : servers) text += (text.empty() ? "" : ",") + server;
  return text;
}

class Bridge {
 public:
  Bridge(const KafkaBridgeOptions& options, platform::QueuePtr<DatasetItem> dataset_items_queue,
         platform::QueuePtr<DatasetItem> output_queue, std::function<bool()> stop_requested)
      : options_(options),
        dataset_items_queue_(std::move(dataset_items_queue)),
        output_queue_(std::move(output_queue)),
        stop_requested_(std::move(stop_requested)) {
    // Both clients get the same servers and settings; only their ids and topics differ.
    kafka::KafkaClientConfig client{joined(options.bootstrap_servers), options.settings};
    if (!options.settings.empty()) {
      log_info("Kafka settings of the augmentation pipeline: %s",
               kafka::describe_settings(options.settings));
    }
    kafka::GroupConsumerOptions consumer;
    consumer.client = client;
    consumer.topics = {options.consumer_topic};
    consumer.group_id = options.consumer_group;
    consumer.client_id = "augment-lite-consumer";
    consumer_ = std::make_unique<kafka::KafkaGroupConsumer>(consumer);

    kafka::ProducerOptions producer;
    producer.client = client;
    producer.client_id = "augment-lite-producer";
    producer.topics = {options.producer_topic};
    producer_ = std::make_unique<kafka::KafkaProducer>(producer);
  }

  void consume_messages() {
    {
      std::lock_guard lock(consumer_mutex_);
      // Once shut_down has claimed the consumer the loop never starts; otherwise consuming_ makes
      // shut_down wait until this loop has left, so the consumer is not closed during a poll.
      if (consumer_closing_) return;
      consuming_ = true;
    }
    log_info("Starting Kafka consumer for topic: %s", options_.consumer_topic);
    try {
      // A closed queue means the pipeline is torn down without a stop request.
      while (!stop_requested_() && !dataset_items_queue_->closed()) {
        std::optional<kafka::KafkaRecord> record = consumer_->poll(options_.poll_step);
        if (record) take(std::move(*record));
      }
    } catch (...) {
      done_consuming();
      throw;
    }
    done_consuming();
    log_info("Stopped Kafka consumer for topic %s after %d items", options_.consumer_topic,
             consumed_.load());
  }

  void produce_messages() {
    // active_publishers_ counts publish loops still running; the decrement that reaches zero
    // starts the shutdown, and call_once limits it to a single run.
    ++active_publishers_;
    log_info("Starting Kafka producer for topic: %s", options_.producer_topic);
    while (auto item = output_queue_->take()) publish(*item);
    // The output queue is closed and drained: nothing is left to publish
    // once no other publisher is sending.
    if (--active_publishers_ == 0) std::call_once(shut_down_, [this] { shut_down(); });
  }

 private:
  void take(kafka::KafkaRecord record) {
    // A value that could not be parsed as JSON is logged and dropped: it is neither queued nor
    // published, and it is not counted as consumed.
    if (!record.ok()) {
      log_error("Error processing Kafka message: %s",
                redact_urls_in_text("the value is not JSON: " + record.error));
      return;
    }
    try {
      // The DatasetItem constructor throws TypeError for a non-object value; the handler below
      // logs it and drops the message.
      DatasetItem item(std::move(record.value));
      // The id is read before the item is moved into the queue.
      const std::string id = item.id_text();
      dataset_items_queue_->put(std::move(item));
      ++consumed_;
      log_debug("Added dataset item %s to queue", id);
    } catch (const platform::QueueClosed&) {
      // QueueClosed leaves consume_messages, ending the consume loop.
      throw;  // the pipeline is being torn down
    } catch (const std::exception& error) {
      log_error("Error processing Kafka message: %s", redact_urls_in_text(error.what()));
    }
  }

  void publish(const DatasetItem& item) {
    const std::string id = item.id_text();
    try {
      // A send that throws is counted as undelivered at once; one that fails later is counted in
      // delivered. The callback captures the id by value because the item may be gone by then.
      producer_->send(options_.producer_topic, item.get_json_data(),
                      [this, id](const kafka::Delivery& delivery) { delivered(id, delivery); });
      log_debug("Published result for dataset item %s", id);
    } catch (const std::exception& error) {
      ++undelivered_;
      log_error("Error publishing to Kafka: %s (dataset item %s)",
                redact_urls_in_text(error.what()), id);
    }
  }

  // On the producer's thread.
  void delivered(const std::string& id, const kafka::Delivery& delivery) {
    if (delivery.ok()) {
      // published_ counts confirmed deliveries, not sends.
      ++published_;
      return;
    }
    ++undelivered_;
    log_error("Result for dataset item %s was not delivered: %s", id, delivery.error->what());
  }

  void done_consuming() {
    {
      std::lock_guard lock(consumer_mutex_);
      consuming_ = false;
    }
    consumer_idle_.notify_all();
  }

  void shut_down() {
    {
      // Torn down without a stop, the publishers can be done before the
      // consuming loop has noticed; the consumer is its alone until then.
      std::unique_lock lock(consumer_mutex_);
      consumer_closing_ = true;
      // consumer_closing_ is set first, so a consume loop that has not begun yet returns at once;
      // a running one is awaited until done_consuming clears consuming_.
      consumer_idle_.wait(lock, [this] { return !consuming_; });
    }
    // The flush waits at most flush_timeout; what is still in flight after it is only logged with
    // its count, and shutdown goes on.
    if (!producer_->flush(options_.flush_timeout)) {
      log_error("Kafka producer for topic %s: %d results still undelivered after %d ms",
                options_.producer_topic, producer_->in_flight(), options_.flush_timeout.count());
    }
    try {
      // A failed commit is only logged, so the consumer still closes and the producer is still
      // destroyed.
      consumer_->commit();
    } catch (const std::exception& error) {
      log_error("Kafka consumer for topic %s: %s", options_.consumer_topic, error.what());
    }
    consumer_->close();
    // What is still undelivered fails now, each result logged by its id.
    producer_.reset();
    log_info("Kafka bridge %s -> %s closed: %d items consumed, %d results published, %d lost",
             options_.consumer_topic, options_.producer_topic, consumed_.load(), published_.load(),
             undelivered_.load());
  }

  // options_ is a copy, so the caller's options need not outlive the bridge.
  const KafkaBridgeOptions options_;
  const platform::QueuePtr<DatasetItem> dataset_items_queue_;
  const platform::QueuePtr<DatasetItem> output_queue_;
  const std::function<bool()> stop_requested_;
  std::atomic<std::size_t> consumed_{0};
  std::atomic<std::size_t> published_{0};
  std::atomic<std::size_t> undelivered_{0};
  std::atomic<int> active_publishers_{0};
  std::once_flag shut_down_;
  std::mutex consumer_mutex_;  // guards the two below
  std::condition_variable consumer_idle_;
  bool consuming_ = false;
  bool consumer_closing_ = false;
  std::unique_ptr<kafka::KafkaGroupConsumer> consumer_;
  // Last member: destroyed first, its purged sends reported while the
  // counters above still live.
  std::unique_ptr<kafka::KafkaProducer> producer_;
};

}  // namespace

KafkaLoops kafka_consumer_producer(const KafkaBridgeOptions& options,
                                   platform::QueuePtr<DatasetItem> dataset_items_queue,
                                   platform::QueuePtr<DatasetItem> output_queue,
                                   std::function<bool()> stop_requested) {
  auto bridge = std::make_shared<Bridge>(options, std::move(dataset_items_queue),
                                         std::move(output_queue), std::move(stop_requested));
  // Both closures share ownership of the bridge, which lives until both loop functions are
  // destroyed.
  return {[bridge] { bridge->consume_messages(); }, [bridge] { bridge->produce_messages(); }};
}

}  // namespace orvane_data_processing::augment_lite
