#pragma once
// The streaming pipeline's client for pages of a dataset version's items:
// page N is asked for on a Kafka request topic (PageRequestMessage) and the
// answers (PageResponseMessage) are read from partition 0 of a response
// topic. Keeps the paging bookkeeping: pages asked for and not answered,
// pages answered, the number of pages.
//
//   request  {"page_number", "page_size", "dataset_id", "timestamp",
//             "augmentation_id", "version", further keys...}
//   answer   {"augmentation_id", "page", "items": [record, ...], "total"}
//
// The reader starts at the end of the response partition as it stands when
// the manager is built, so every answer to a later request is seen. Used by
// the producer's thread only; the bookkeeping is locked all the same.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "augment_stream/kafka_answers.hpp"
#include "core/json.hpp"
#include "core/kafka/kafka_settings.hpp"

namespace orvane_data_processing::kafka {
class KafkaProducer;
class KafkaPartitionReader;
}  // namespace orvane_data_processing::kafka

namespace orvane_data_processing::augment_stream {

class PaginatedDataManager {
 public:
  // Creates both Kafka clients (producer: 3 send retries, a full queue
  // retried for at most 5 s; reader: partition 0 of `response_topic` from
  // its current end, never committing). KafkaError when they cannot be made.
  PaginatedDataManager(std::string request_topic, std::string response_topic,
                       const kafka::KafkaClientConfig& client,
                       std::string consumer_group = "augmentation_pipeline_consumer",
                       std::int64_t page_size = 100, std::int64_t max_retries = 3,
                       std::int64_t retry_delay = 5);
  ~PaginatedDataManager();
  PaginatedDataManager(const PaginatedDataManager&) = delete;
  PaginatedDataManager& operator=(const PaginatedDataManager&) = delete;

  // Sends one page request and records the page as pending (before the
  // send). `extra` keys follow "version"; one named like an earlier key
  // replaces its value in place. false, with the page no longer pending and
  // "Error requesting page N: <why>" logged, when the send fails.
  bool request_page(std::int64_t page_number, const std::optional<std::string>& dataset_id,
                    const std::optional<std::string>& augmentation_id,
                    const std::string& source_version = "v1.0", const Json& extra = Json::object());

  // The item records of the answers that arrive within `wait` (all that are
  // there, waiting for the first), in arrival order. Answers for another
  // augmentation (when `expected_augmentation_id` is non-empty) are skipped;
  // a bad answer logs "Error processing response message: <why>" and the
  // next is read. Never throws for what it reads.
  std::vector<ItemRecord> check_for_responses(
      const std::optional<std::string>& expected_augmentation_id,
      std::chrono::milliseconds wait = std::chrono::seconds(100));

  // Every page is answered: the number of answered pages reaches the page
  // count and nothing is pending; false before the first answer.
  bool is_pagination_complete() const;

  // Wakes a waiting check_for_responses for good (the run is ending).
  void stop_waiting();

  std::int64_t page_size() const;
  // The page size of every later request and answer; at least 1.
  void set_page_size(std::int64_t page_size);
  const std::string& consumer_group() const noexcept { return consumer_group_; }
  std::int64_t max_retries() const noexcept { return max_retries_; }
  std::int64_t retry_delay() const noexcept { return retry_delay_; }

  // The bookkeeping: the page count of the latest answer (absent before
  // one), the pages asked for and not answered with the time of their
  // request (seconds since the epoch), and the item count of each answered
  // page.
  std::optional<std::int64_t> total_pages() const;
  // The item count of the latest answer (absent before one).
  std::optional<std::int64_t> total_items() const;
  std::map<std::int64_t, double> pending_requests() const;
  std::map<std::int64_t, std::size_t> received_pages() const;

 private:
  void take_answer(const Json& value, const std::optional<std::string>& expected,
                   std::vector<ItemRecord>& out);

  const std::string request_topic_;
  const std::string response_topic_;
  const std::string consumer_group_;
  const std::int64_t max_retries_;
  const std::int64_t retry_delay_;

  mutable std::mutex lock_;  // guards the bookkeeping below
  std::int64_t page_size_;
  std::optional<std::int64_t> total_pages_;
  std::optional<std::int64_t> total_items_;
  std::map<std::int64_t, double> pending_requests_;
  std::map<std::int64_t, std::size_t> received_pages_;

  std::unique_ptr<kafka::KafkaProducer> producer_;
  std::unique_ptr<kafka::KafkaPartitionReader> reader_;
};

}  // namespace orvane_data_processing::augment_stream
