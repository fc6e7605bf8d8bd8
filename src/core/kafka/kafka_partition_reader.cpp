/*
 * Reads one Kafka partition from a fixed offset and hands its records to callers that wait with
 * deadlines. The constructor builds a consumer with commits and offset storage off and picks the
 * start offset: the given one, else the high watermark, else 0 for an unknown topic. It then
 * assigns the partition there and starts poll_loop on its own thread. poll_loop parses each
 * message into a KafkaRecord and pushes it onto a deque under the mutex, notifying the condition
 * variable; take_one and take_all pop from that deque under the same mutex. The destructor
 * interrupts waiters, stops and joins the poller, then closes the consumer.
 */
#include "core/kafka/kafka_partition_reader.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "core/kafka/kafka_handle.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::kafka {
namespace {

// Each poll blocks at most this long, so the poller sees stopping within about 100 ms, which
// bounds the destructor's join.
constexpr int kPollMs = 100;

bool is_unknown_topic(rd_kafka_resp_err_t error) {
  return error == RD_KAFKA_RESP_ERR_UNKNOWN_TOPIC_OR_PART ||
         error == RD_KAFKA_RESP_ERR__UNKNOWN_TOPIC || error == RD_KAFKA_RESP_ERR__UNKNOWN_PARTITION;
}

// Errors of the connection come and go with the broker; others are worth a
// warning (an authorisation refusal, say).
bool is_transient(rd_kafka_resp_err_t error) {
  return error == RD_KAFKA_RESP_ERR__TRANSPORT || error == RD_KAFKA_RESP_ERR__ALL_BROKERS_DOWN ||
         error == RD_KAFKA_RESP_ERR__PARTITION_EOF || error == RD_KAFKA_RESP_ERR__TIMED_OUT;
}

// A payload that fails to parse still yields a record, carrying its offset and the parse error
// text, so callers see the bad record in order rather than a gap.
KafkaRecord record_of(const rd_kafka_message_t& message) {
  KafkaRecord record;
  record.offset = message.offset;
  try {
    record.value = parse_json(detail::payload_of(message));
  } catch (const std::exception& error) {
    record.error = error.what();
  }
  return record;
}

}  // namespace

struct KafkaPartitionReader::Impl {
  std::string topic;
  std::int32_t partition = 0;
  std::int64_t start_offset = 0;
  detail::Handle handle;
  std::thread poller;
  std::atomic<bool> stopping{false};

  mutable std::mutex mutex;  // guards the two below
  std::condition_variable arrived;
  std::deque<KafkaRecord> records;
  bool interrupted = false;

  void poll_loop() {
    // A relaxed load is enough: the flag only ends the loop, and the destructor's join supplies
    // the ordering.
    while (!stopping.load(std::memory_order_relaxed)) {
      detail::Message message(rd_kafka_consumer_poll(handle.get(), kPollMs));
      // A poll that times out returns no message; the loop goes round to check stopping again.
      if (!message) continue;
      if (message->err != RD_KAFKA_RESP_ERR_NO_ERROR) {
        const std::string text = rd_kafka_message_errstr(message.get());
        if (is_transient(message->err)) {
          log_debug("Kafka reader of %s: %s", topic, text);
        } else {
          log_warning("Kafka reader of %s: %s", topic, text);
        }
        continue;
      }
      // Parsing happens outside the lock so waiting callers are not held up by JSON parsing.
      KafkaRecord record = record_of(*message);
      {
        std::lock_guard lock(mutex);
        records.push_back(std::move(record));
      }
      // Notifies after the lock is released so woken callers can take the mutex at once.
      // notify_all is used because take_one and take_all callers may wait together.
      arrived.notify_all();
    }
  }

  // Waits until a record is queued, the reader is interrupted or the
  // deadline passes; true when records are there.
  bool wait(std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
    // The predicate covers spurious wakeups and returns at once if records are already queued or
    // the reader is interrupted. After interrupt, wait still reports true while records remain, so
    // queued records are handed out.
    arrived.wait_until(lock, deadline, [this] { return !records.empty() || interrupted; });
    return !records.empty();
  }
};

KafkaPartitionReader::KafkaPartitionReader(const ReaderOptions& options)
    : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.topic = options.topic;
  impl.partition = options.partition;
  impl.handle = detail::make_handle(
      RD_KAFKA_CONSUMER,
      detail::make_conf(options.client,
                        {
                            {"client.id", "orvane-reader"},
                            {"group.id", options.group_id},
                            {"enable.auto.commit", "false"},
                            {"enable.auto.offset.store", "false"},
                            {"enable.partition.eof", "false"},
                            {"fetch.wait.max.ms", std::to_string(options.fetch_wait.count())},
                        }),
      "consumer of " + options.topic);
  rd_kafka_t* handle = impl.handle.get();
  // Redirects the handle's main queue to the consumer queue, so rd_kafka_consumer_poll also serves
  // logs and errors.
  rd_kafka_poll_set_consumer(handle);

  if (options.start_offset) {
    impl.start_offset = *options.start_offset;
  } else {
    std::int64_t low = 0;
    std::int64_t high = 0;
    const rd_kafka_resp_err_t error =
        rd_kafka_query_watermark_offsets(handle, options.topic.c_str(), options.partition, &low,
                                         &high, static_cast<int>(options.metadata_timeout.count()));
    if (error == RD_KAFKA_RESP_ERR_NO_ERROR) {
      // Starting at the high watermark reads only records written after construction, e.g. a
      // partition holding offsets 0..41 has high 42, and reading begins at 42.
      impl.start_offset = high;
    } else if (is_unknown_topic(error)) {
      impl.start_offset = 0;  // everything the topic will hold is new
    } else {
      throw detail::error_of(error, "cannot read the end of " + options.topic);
    }
  }

  detail::warm_up(handle, options.topic, options.metadata_timeout);
  detail::PartitionList assignment(rd_kafka_topic_partition_list_new(1));
  // list_add returns the new element, whose offset field sets where the assignment starts.
  rd_kafka_topic_partition_list_add(assignment.get(), options.topic.c_str(), options.partition)
      ->offset = impl.start_offset;
  if (const rd_kafka_resp_err_t error = rd_kafka_assign(handle, assignment.get())) {
    throw detail::error_of(error, "cannot assign " + options.topic);
  }
  // The thread holds the Impl by reference; Impl is heap-allocated so its address stays fixed, and
  // the destructor joins the thread before Impl is freed.
  impl.poller = std::thread([&impl] { impl.poll_loop(); });
}

KafkaPartitionReader::~KafkaPartitionReader() {
  // Interrupt first so callers blocked in take_one or take_all return, then join the poller before
  // closing, so no poll runs on a consumer being closed.
  interrupt();
  impl_->stopping = true;
  if (impl_->poller.joinable()) impl_->poller.join();
  rd_kafka_consumer_close(impl_->handle.get());
}

std::int64_t KafkaPartitionReader::start_offset() const noexcept {
  return impl_->start_offset;
}

std::optional<KafkaRecord> KafkaPartitionReader::take_one(Clock::time_point deadline) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->wait(lock, deadline)) return std::nullopt;
  KafkaRecord record = std::move(impl_->records.front());
  impl_->records.pop_front();
  return record;
}

std::vector<KafkaRecord> KafkaPartitionReader::take_all(Clock::time_point deadline) {
  std::unique_lock lock(impl_->mutex);
  std::vector<KafkaRecord> taken;
  // wait returns as soon as one record is queued; only what has accumulated by then is taken.
  if (!impl_->wait(lock, deadline)) return taken;
  taken.reserve(impl_->records.size());
  for (auto& record : impl_->records) taken.push_back(std::move(record));
  impl_->records.clear();
  return taken;
}

void KafkaPartitionReader::interrupt() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->interrupted = true;
  }
  impl_->arrived.notify_all();
}

bool KafkaPartitionReader::interrupted() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->interrupted;
}

}  // namespace orvane_data_processing::kafka
