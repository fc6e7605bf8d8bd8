#pragma once
// The client for pre-signed upload addresses: requests go out on a Kafka
// topic (UploadUrlRequestMessage {"dataset_id", "augmentation_id"}) and the
// answers (UploadUrlResponseMessage {"augmentation_id", "uploadPath"}) are
// read from partition 0 of a response topic. Answers are not tied to
// requests: each getter takes the oldest address of the run's augmentation
// that has arrived, whichever request caused it.
//
// The response reader is the address pool: it queues answers in arrival
// order and hands each to exactly one getter, and getters wait on its
// condition variable up to their own deadline, so an address that has
// arrived is always handed out. It starts at the end of the response
// partition as it stands when the manager is built, before any request.
// Safe for the download and address stages' workers at once.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/kafka/kafka_settings.hpp"

namespace orvane_data_processing::kafka {
class KafkaProducer;
class KafkaPartitionReader;
}  // namespace orvane_data_processing::kafka

namespace orvane_data_processing::augment_stream {

class UploadURLManager {
 public:
  // How long request_upload_url waits for the broker's acknowledgement.
  static constexpr std::chrono::seconds kAcknowledgementWait{10};

  // Creates both Kafka clients (producer: 3 send retries, a full queue
  // retried for at most 5 s; reader from the response partition's current
  // end, never committing). KafkaError when they cannot be made.
  UploadURLManager(std::string request_topic, std::string response_topic,
                   const kafka::KafkaClientConfig& client,
                   std::string consumer_group = "upload_url_consumer");
  ~UploadURLManager();
  UploadURLManager(const UploadURLManager&) = delete;
  UploadURLManager& operator=(const UploadURLManager&) = delete;

  // Sends one request ({"dataset_id", "augmentation_id" or null}) and counts
  // it as pending; true once the broker acknowledged it within 10 s. On any
  // failure logs "Error requesting upload URL for dataset <id>: <why>",
  // takes the count back (never below 0) and returns false. ValueError for
  // an empty dataset id, before anything is counted or sent.
  bool request_upload_url(const std::string& dataset_id,
                          const std::optional<std::string>& augmentation_id = std::nullopt);

  // The oldest address that has arrived for `expected_augmentation_id`
  // (every answer counts when it is absent or empty), waiting for one for at
  // most `timeout_seconds` (an address already there is handed out even
  // with 0). nullopt after "Timeout waiting for upload URL after <n>
  // seconds and <k> poll attempts", or when the manager stopped waiting.
  std::optional<std::string> get_upload_url(
      std::int64_t timeout_seconds = 60,
      const std::optional<std::string>& expected_augmentation_id = std::nullopt);

  bool has_pending_requests() const;
  std::int64_t pending_requests() const;

  // Wakes every getter, now and later: they return nullopt (the run is
  // ending and no address is needed any more).
  void stop_waiting();
  // Stops waiting and closes both clients; later requests fail and getters
  // give up. Never throws.
  void close();

 private:
  void decrease_pending();

  const std::string request_topic_;
  const std::string response_topic_;
  const std::string consumer_group_;

  mutable std::mutex lock_;  // guards the three below
  std::int64_t pending_requests_ = 0;
  // Shared with callers in the middle of a call, so close() never pulls a
  // client from under them.
  std::shared_ptr<kafka::KafkaProducer> producer_;
  std::shared_ptr<kafka::KafkaPartitionReader> reader_;
};

}  // namespace orvane_data_processing::augment_stream
