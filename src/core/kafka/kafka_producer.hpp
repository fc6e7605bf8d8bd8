#pragma once
// A Kafka producer that owns one librdkafka handle and the thread serving
// its delivery reports. Values are JSON written by dump_json (UTF-8), with no
// key and no headers; the partitioner places them. Sends from many threads at
// once are safe.
//
//   KafkaProducer producer({.client = {.bootstrap_servers = "127.0.0.1:9092"}});
//   auto acknowledged = producer.send("topic", record);
//   acknowledged.wait_for(10s);   // then .get(): the report, or a KafkaError

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/kafka/kafka_settings.hpp"

namespace orvane_data_processing::kafka {

struct ProducerOptions {
  KafkaClientConfig client;
  std::string client_id = "orvane-producer";
  // message.send.max.retries; the library's default when absent.
  std::optional<int> send_retries;
  // How long a send waits for room while the client's local queue is full
  // before it fails.
  std::chrono::milliseconds max_block{std::chrono::seconds(60)};
  // Topics whose metadata is fetched at construction (for at most
  // `warm_up`), so the first send to them is not held until the client's
  // next periodic metadata scan, a second later.
  std::vector<std::string> topics;
  std::chrono::milliseconds warm_up{std::chrono::seconds(2)};
};

struct DeliveryReport {
  std::string topic;
  std::int32_t partition = -1;
  std::int64_t offset = -1;
};

// The outcome of one send: the broker's report, or why there is none.
struct Delivery {
  DeliveryReport report;
  std::optional<KafkaError> error;
  bool ok() const noexcept { return !error; }
};

// Called exactly once per accepted send, on the producer's own thread (or on
// a thread inside send or flush); it must not block for long. A callback that
// throws is logged.
using DeliveryCallback = std::function<void(const Delivery&)>;

class KafkaProducer {
 public:
  // Throws KafkaError when librdkafka refuses a setting or the handle.
  explicit KafkaProducer(const ProducerOptions& options);
  // Fails what is still undelivered (callbacks see a purge error), then
  // closes the handle. Flush first to deliver it.
  ~KafkaProducer();
  KafkaProducer(const KafkaProducer&) = delete;
  KafkaProducer& operator=(const KafkaProducer&) = delete;

  // The future holds the report, or a KafkaError once delivery failed.
  std::future<DeliveryReport> send(const std::string& topic, const Json& value);
  void send(const std::string& topic, const Json& value, DeliveryCallback on_delivery);
  // The value bytes as they are.
  void send_bytes(const std::string& topic, std::string_view value, DeliveryCallback on_delivery);
  // A send that the client does not accept (an unusable topic name, a queue
  // still full after max_block) throws KafkaError and calls nothing.

  // Waits until every accepted send is delivered or failed, at most
  // `timeout`; true when nothing is left.
  bool flush(std::chrono::milliseconds timeout);

  // Accepted messages whose delivery is not reported yet.
  std::size_t in_flight() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane_data_processing::kafka
