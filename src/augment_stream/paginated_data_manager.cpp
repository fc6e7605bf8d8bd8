/*
 * Drives paging over Kafka. request_page sends a request and marks the page pending with its send
 * time. check_for_responses drains the answer reader and passes each answer through take_answer,
 * which clears the pending mark, records the page's item count and updates the totals.
 * is_pagination_complete combines these results. The bookkeeping is kept under lock_ because the
 * delivery callback of a failed send also erases pending entries.
 */
#include "augment_stream/paginated_data_manager.hpp"

#include <chrono>
#include <iterator>
#include <utility>

#include "augment_stream/kafka_exchange.hpp"
#include "core/errors.hpp"
#include "core/kafka/kafka_partition_reader.hpp"
#include "core/kafka/kafka_producer.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {
namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock seconds, used for the request timestamp and the pending times; the reader's deadline
// uses the steady clock instead.
double seconds_since_epoch() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An absent value is sent as JSON null.
Json optional_text(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json();
}

}  // namespace

PaginatedDataManager::PaginatedDataManager(std::string request_topic, std::string response_topic,
                                           const kafka::KafkaClientConfig& client,
                                           std::string consumer_group, std::int64_t page_size,
                                           std::int64_t max_retries, std::int64_t retry_delay)
    : request_topic_(std::move(request_topic)),
      response_topic_(std::move(response_topic)),
      consumer_group_(std::move(consumer_group)),
      max_retries_(max_retries),
      retry_delay_(retry_delay),
      page_size_(page_size) {
  // The exchange is opened here, so the reader's starting position is fixed before any page can be
  // requested.
  KafkaExchange exchange = open_kafka_exchange(client, "augmentation-pages", request_topic_,
                                               response_topic_, consumer_group_);
  producer_ = std::move(exchange.requests);
  reader_ = std::move(exchange.answers);
}

PaginatedDataManager::~PaginatedDataManager() = default;

bool PaginatedDataManager::request_page(std::int64_t page_number,
                                        const std::optional<std::string>& dataset_id,
                                        const std::optional<std::string>& augmentation_id,
                                        const std::string& source_version, const Json& extra) {
  log_debug("Requesting page %d for dataset %s", page_number, dataset_id.value_or("None"));
  bool recorded = false;
  try {
    Json message = Json::object();
    message["page_number"] = page_number;
    message["page_size"] = page_size();
    message["dataset_id"] = optional_text(dataset_id);
    // The timestamp is truncated to whole seconds.
    message["timestamp"] = static_cast<std::int64_t>(seconds_since_epoch());
    message["augmentation_id"] = optional_text(augmentation_id);
    message["version"] = source_version;
    if (extra.is_object()) {
      // The extra keys are written last, so they can override any field above, "page_size"
      // included.
      for (const auto& [key, value] : extra.items()) message[key] = value;
    }
    {
      std::lock_guard hold(lock_);
      // The page is marked before sending. If it were marked after, a failure callback that ran
      // before send returned would find nothing to erase, and the page would stay pending.
      pending_requests_[page_number] = seconds_since_epoch();
      recorded = true;
    }
    // A request that never reaches the broker must not stay pending, or
    // its page would never be asked for again.
    producer_->send(request_topic_, message, [this, page_number](const kafka::Delivery& delivery) {
      if (delivery.ok()) return;
      log_error("Error requesting page %d: %s", page_number, delivery.error->what());
      std::lock_guard hold(lock_);
      pending_requests_.erase(page_number);
    });
    log_debug("Requested page %d", page_number);
    // True means the producer accepted the message, not that it was delivered; a later delivery
    // failure is handled by the callback.
    return true;
  } catch (const std::exception& error) {
    // Erases only a mark this call made. If building the message threw, an older pending mark for
    // the same page is left as it was.
    if (recorded) {
      std::lock_guard hold(lock_);
      pending_requests_.erase(page_number);
    }
    log_error("Error requesting page %d: %s", page_number, error.what());
    return false;
  }
}

std::vector<ItemRecord> PaginatedDataManager::check_for_responses(
    const std::optional<std::string>& expected_augmentation_id, std::chrono::milliseconds wait) {
  std::vector<ItemRecord> items;
  try {
    // Waits until `wait` has passed. An error thrown by take_all is logged at debug and yields an
    // empty list.
    std::vector<kafka::KafkaRecord> records = reader_->take_all(Clock::now() + wait);
    log_debug("Polled %d messages from Kafka", records.size());
    for (kafka::KafkaRecord& record : records) {
      // Each record is handled in its own try, so one bad answer does not discard the items of the
      // others.
      try {
        // An error record becomes an exception so it shares the per-record error log.
        if (!record.ok()) throw ValueError(record.error);
        take_answer(record.value, expected_augmentation_id, items);
      } catch (const std::exception& error) {
        log_error("Error processing response message: %s", error.what());
      }
    }
  } catch (const std::exception& error) {
    log_debug("No messages available or error polling: %s", error.what());
  }
  return items;
}

// Bookkeeping comes first, then the records are appended, and only then does an incomplete page
// throw. The leading records are kept and the page counts as received.
void PaginatedDataManager::take_answer(const Json& value,
                                       const std::optional<std::string>& expected,
                                       std::vector<ItemRecord>& out) {
  std::optional<PageAnswer> answer = read_page_answer(value, expected);
  if (!answer) return;
  {
    std::lock_guard hold(lock_);
    pending_requests_.erase(answer->page);
    // Keyed by page, so a repeated answer for a page overwrites its count rather than adding a
    // page.
    received_pages_[answer->page] = answer->item_count;
    // The most recent answer sets both totals. For example, 30 items at 10 per page gives 3 pages.
    total_pages_ = floor_div(answer->total_items, page_size_);
    total_items_ = answer->total_items;
  }
  out.insert(out.end(), std::make_move_iterator(answer->items.begin()),
             std::make_move_iterator(answer->items.end()));
  if (!answer->complete()) throw TypeError("a dataset item must be an object");
  log_debug("Received page %d with %d items", answer->page, answer->item_count);
}

bool PaginatedDataManager::is_pagination_complete() const {
  std::lock_guard hold(lock_);
  // Needs at least one answer (so the total is known), as many distinct pages received as total
  // pages, and nothing pending.
  return total_pages_ && static_cast<std::int64_t>(received_pages_.size()) >= *total_pages_ &&
         pending_requests_.empty();
}

void PaginatedDataManager::stop_waiting() {
  // Lets a take_all that is waiting in check_for_responses return before its deadline.
  reader_->interrupt();
}

std::int64_t PaginatedDataManager::page_size() const {
  std::lock_guard hold(lock_);
  return page_size_;
}

void PaginatedDataManager::set_page_size(std::int64_t page_size) {
  // Checked before locking. The new size is used by the next request and the next total-page
  // computation.
  if (page_size < 1) throw ValueError("the page size must be at least 1");
  std::lock_guard hold(lock_);
  page_size_ = page_size;
}

std::optional<std::int64_t> PaginatedDataManager::total_pages() const {
  std::lock_guard hold(lock_);
  return total_pages_;
}

std::optional<std::int64_t> PaginatedDataManager::total_items() const {
  std::lock_guard hold(lock_);
  return total_items_;
}

// Returns a copy, so the caller can read it without holding lock_.
std::map<std::int64_t, double> PaginatedDataManager::pending_requests() const {
  std::lock_guard hold(lock_);
  return pending_requests_;
}

std::map<std::int64_t, std::size_t> PaginatedDataManager::received_pages() const {
  std::lock_guard hold(lock_);
  return received_pages_;
}

}  // namespace orvane_data_processing::augment_stream
