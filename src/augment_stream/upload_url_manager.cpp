/*
 * Implements the upload-address client. One call opens a request producer and a response reader.
 * Requests raise a pending count before sending and wait for the broker's acknowledgement. Getters
 * take answers from the reader until one suits the expected augmentation, and each suitable answer
 * lowers the count. close() swaps both clients out under the lock, and callers mid-call keep their
 * own shared copies.
 */
#include "augment_stream/upload_url_manager.hpp"

#include <algorithm>
#include <future>
#include <utility>

#include "augment_stream/kafka_answers.hpp"
#include "augment_stream/kafka_exchange.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/kafka/kafka_partition_reader.hpp"
#include "core/kafka/kafka_producer.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {
namespace {

using Clock = std::chrono::steady_clock;

// The address an answer carries for the expected augmentation, or nullopt
// after logging why the answer is of no use.
std::optional<std::string> address_of(const kafka::KafkaRecord& record,
                                      const std::optional<std::string>& expected) {
  if (!record.ok()) {
    log_error("Error processing upload URL response: %s", record.error);
    return std::nullopt;
  }
  return read_address_answer(record.value, expected);
}

}  // namespace

UploadURLManager::UploadURLManager(std::string request_topic, std::string response_topic,
                                   const kafka::KafkaClientConfig& client,
                                   std::string consumer_group)
    : request_topic_(std::move(request_topic)),
      response_topic_(std::move(response_topic)),
      consumer_group_(std::move(consumer_group)) {
  KafkaExchange exchange = open_kafka_exchange(client, "augmentation-upload-urls", request_topic_,
                                               response_topic_, consumer_group_);
  producer_ = std::move(exchange.requests);
  reader_ = std::move(exchange.answers);
}

UploadURLManager::~UploadURLManager() {
  close();
}

bool UploadURLManager::request_upload_url(const std::string& dataset_id,
                                          const std::optional<std::string>& augmentation_id) {
  // Checked before the count changes, so nothing has to be undone for this case.
  if (dataset_id.empty()) throw ValueError("request_upload_url needs a dataset id");
  std::shared_ptr<kafka::KafkaProducer> producer;
  {
    std::lock_guard hold(lock_);
    // Raised before sending, so has_pending_requests already reports the request while the
    // acknowledgement is awaited; each failure path takes it back.
    ++pending_requests_;
    // A copy taken under the lock keeps the producer alive for this call even if close() runs at
    // the same time.
    producer = producer_;
  }
  try {
    // A closed manager goes through the same catch as a send failure: it is logged, the count is
    // taken back and false is returned.
    if (!producer) throw Error("the manager is closed");
    Json message = Json::object();
    message["dataset_id"] = dataset_id;
    message["augmentation_id"] = augmentation_id ? Json(*augmentation_id) : Json();
    auto acknowledged = producer->send(request_topic_, message);
    if (acknowledged.wait_for(kAcknowledgementWait) != std::future_status::ready) {
      throw Error("no acknowledgement within " + std::to_string(kAcknowledgementWait.count()) +
                  " seconds");
    }
    acknowledged.get();  // rethrows a failed delivery
    log_debug("Requested upload URL for dataset %s", dataset_id);
    return true;
  } catch (const std::exception& error) {
    log_error("Error requesting upload URL for dataset %s: %s", dataset_id, error.what());
    decrease_pending();
    return false;
  }
}

std::optional<std::string> UploadURLManager::get_upload_url(
    std::int64_t timeout_seconds, const std::optional<std::string>& expected_augmentation_id) {
  std::shared_ptr<kafka::KafkaPartitionReader> reader;
  {
    std::lock_guard hold(lock_);
    reader = reader_;
  }
  // Negative timeouts are clamped to zero: with -5 the deadline is now, and take_one can still
  // hand out an address that has already arrived.
  const auto deadline =
      Clock::now() + std::chrono::seconds(std::max<std::int64_t>(0, timeout_seconds));
  std::int64_t attempts = 0;
  // A null reader, because the manager was closed before the call, skips the loop and reports a
  // timeout with 0 attempts.
  while (reader) {
    std::optional<kafka::KafkaRecord> record = reader->take_one(deadline);
    if (!record) {
      // An interrupt, unlike an expired deadline, means the run is ending, so it returns quietly
      // without the timeout error.
      if (reader->interrupted()) {
        log_debug("Stopped waiting for an upload URL");
        return std::nullopt;
      }
      break;
    }
    // Counts every record taken, usable or not. A refused answer is not put back, and the loop
    // waits for another until the same deadline.
    ++attempts;
    if (auto address = address_of(*record, expected_augmentation_id)) {
      // Any usable address settles one pending request, whichever request caused it.
      decrease_pending();
      log_debug("Received and cached upload URL");
      log_debug("Retrieved upload URL from cache");
      return address;
    }
  }
  // Logs the timeout as the caller passed it, before clamping.
  log_error("Timeout waiting for upload URL after %d seconds and %d poll attempts", timeout_seconds,
            attempts);
  return std::nullopt;
}

bool UploadURLManager::has_pending_requests() const {
  return pending_requests() > 0;
}

std::int64_t UploadURLManager::pending_requests() const {
  std::lock_guard hold(lock_);
  return pending_requests_;
}

void UploadURLManager::stop_waiting() {
  std::lock_guard hold(lock_);
  if (reader_) reader_->interrupt();
}

// The destructor also calls this. A second call finds both members null and only releases nothing.
// The interrupt runs outside the lock.
void UploadURLManager::close() {
  std::shared_ptr<kafka::KafkaPartitionReader> reader;
  std::shared_ptr<kafka::KafkaProducer> producer;
  {
    std::lock_guard hold(lock_);
    reader.swap(reader_);
    producer.swap(producer_);
  }
  try {
    if (reader) reader->interrupt();
    // The clients close when the last caller still using them lets go.
  } catch (const std::exception& error) {
    log_error("Error closing UploadURLManager: %s", error.what());
  }
}

void UploadURLManager::decrease_pending() {
  std::lock_guard hold(lock_);
  // Clamped at zero. For example, if two addresses arrive for one request, the second get leaves
  // the count at 0 instead of -1.
  pending_requests_ = std::max<std::int64_t>(0, pending_requests_ - 1);
}

}  // namespace orvane_data_processing::augment_stream
