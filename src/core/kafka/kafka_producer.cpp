/*
 * Sends JSON values to Kafka and reports each delivery through a callback or a future. Every
 * accepted send heap-allocates its callback, passes the pointer as the message's opaque and
 * increments a shared counter. on_delivery runs inside rd_kafka_poll, on the poller thread or
 * inside send_bytes while it waits for room; it takes ownership of the callback, decrements the
 * counter and runs it. The destructor stops the poller, purges what is queued or in flight, and
 * polls until the counter reaches zero or a second passes.
 */
#include "core/kafka/kafka_producer.hpp"

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "core/json_writer.hpp"
#include "core/kafka/kafka_handle.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::kafka {
namespace {

constexpr int kPollMs = 100;
// How long destruction waits for the reports of purged messages.
constexpr int kPurgeReportMs = 1000;

// Messages accepted and not yet reported, shared with the report callback
// through the configuration's opaque pointer.
using Undelivered = std::atomic<std::size_t>;

void on_delivery(rd_kafka_t* /*handle*/, const rd_kafka_message_t* message, void* opaque) {
  // Taking the callback into a unique_ptr first frees it on every path, including a callback that
  // throws.
  std::unique_ptr<DeliveryCallback> callback(static_cast<DeliveryCallback*>(message->_private));
  // opaque is the counter registered with rd_kafka_conf_set_opaque, so in_flight and the
  // destructor's wait drop as each report is served.
  static_cast<Undelivered*>(opaque)->fetch_sub(1);
  Delivery delivery;
  delivery.report.topic = rd_kafka_topic_name(message->rkt);
  delivery.report.partition = message->partition;
  delivery.report.offset = message->offset;
  if (message->err != RD_KAFKA_RESP_ERR_NO_ERROR) {
    delivery.error = detail::error_of(message->err, "delivery to " + delivery.report.topic);
  }
  // Exceptions are logged, not propagated, because this runs inside rd_kafka_poll.
  try {
    (*callback)(delivery);
  } catch (const std::exception& error) {
    log_error("Kafka delivery callback failed: %s", error.what());
  } catch (...) {
    log_error("Kafka delivery callback failed");
  }
}

}  // namespace

struct KafkaProducer::Impl {
  // Declared before handle so it is destroyed after it: callbacks served while the handle is
  // destroyed still find the counter.
  Undelivered undelivered{0};
  detail::Handle handle;
  std::chrono::milliseconds max_block;
  std::atomic<bool> stopping{false};
  std::thread poller;
};

KafkaProducer::KafkaProducer(const ProducerOptions& options) : impl_(std::make_unique<Impl>()) {
  std::vector<KafkaSetting> own{{"client.id", options.client_id}};
  if (options.send_retries) {
    own.push_back({"message.send.max.retries", std::to_string(*options.send_retries)});
  }
  detail::Conf conf = detail::make_conf(options.client, own);
  rd_kafka_conf_set_dr_msg_cb(conf.get(), on_delivery);
  rd_kafka_conf_set_opaque(conf.get(), &impl_->undelivered);
  impl_->handle = detail::make_handle(RD_KAFKA_PRODUCER, std::move(conf), "producer");
  impl_->max_block = options.max_block;
  for (const auto& topic : options.topics) {
    detail::warm_up(impl_->handle.get(), topic, options.warm_up);
  }
  Impl& impl = *impl_;
  // Polling is what serves delivery reports; without this thread callbacks would run only inside
  // send_bytes or flush.
  impl_->poller = std::thread([&impl] {
    while (!impl.stopping.load(std::memory_order_relaxed))
      rd_kafka_poll(impl.handle.get(), kPollMs);
  });
}

KafkaProducer::~KafkaProducer() {
  impl_->stopping = true;
  if (impl_->poller.joinable()) impl_->poller.join();
  rd_kafka_t* handle = impl_->handle.get();
  // Purging makes librdkafka fail each queued and in-flight message with a purge error. Since the
  // poller has stopped, the loop below serves those reports.
  rd_kafka_purge(handle, RD_KAFKA_PURGE_F_QUEUE | RD_KAFKA_PURGE_F_INFLIGHT);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kPurgeReportMs);
  while (impl_->undelivered > 0 && std::chrono::steady_clock::now() < deadline) {
    rd_kafka_poll(handle, 10);
  }
}

std::future<DeliveryReport> KafkaProducer::send(const std::string& topic, const Json& value) {
  // Held by shared_ptr because std::function needs a copyable callable and std::promise is
  // move-only.
  auto promise = std::make_shared<std::promise<DeliveryReport>>();
  std::future<DeliveryReport> future = promise->get_future();
  send(topic, value, [promise](const Delivery& delivery) {
    if (delivery.ok()) {
      promise->set_value(delivery.report);
    } else {
      promise->set_exception(std::make_exception_ptr(*delivery.error));
    }
  });
  return future;
}

void KafkaProducer::send(const std::string& topic, const Json& value,
                         DeliveryCallback on_delivery) {
  send_bytes(topic, dump_json(value), std::move(on_delivery));
}

void KafkaProducer::send_bytes(const std::string& topic, std::string_view value,
                               DeliveryCallback on_delivery) {
  rd_kafka_t* handle = impl_->handle.get();
  auto callback = std::make_unique<DeliveryCallback>(std::move(on_delivery));
  // Counted before producev so a report served at once on the poller thread cannot take the
  // counter below zero; undone when the send is refused.
  ++impl_->undelivered;
  const auto deadline = std::chrono::steady_clock::now() + impl_->max_block;
  while (true) {
    const rd_kafka_resp_err_t error = rd_kafka_producev(
        handle, RD_KAFKA_V_TOPIC(topic.c_str()), RD_KAFKA_V_MSGFLAGS(RD_KAFKA_MSG_F_COPY),
        RD_KAFKA_V_VALUE(const_cast<char*>(value.data()), value.size()),
        RD_KAFKA_V_OPAQUE(callback.get()), RD_KAFKA_V_END);
    if (error == RD_KAFKA_RESP_ERR_NO_ERROR) {
      callback.release();  // the delivery report owns it now
      return;
    }
    // Only QUEUE_FULL is retried, until max_block measured from the first attempt, e.g. with 60 s
    // a queue that stays full that long throws.
    if (error != RD_KAFKA_RESP_ERR__QUEUE_FULL || std::chrono::steady_clock::now() >= deadline) {
      --impl_->undelivered;
      throw detail::error_of(error, "cannot send to " + topic);
    }
    // Serving reports is what makes room.
    rd_kafka_poll(handle, 10);
  }
}

// rd_kafka_flush also serves delivery reports, so callbacks may run on this thread; false means
// something was still undelivered at the timeout.
bool KafkaProducer::flush(std::chrono::milliseconds timeout) {
  return rd_kafka_flush(impl_->handle.get(), static_cast<int>(timeout.count())) ==
         RD_KAFKA_RESP_ERR_NO_ERROR;
}

std::size_t KafkaProducer::in_flight() const {
  return impl_->undelivered;
}

}  // namespace orvane_data_processing::kafka
