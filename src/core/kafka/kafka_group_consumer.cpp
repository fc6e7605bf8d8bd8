/*
 * Implements the group consumer over one librdkafka handle whose state lives in Impl. Impl's
 * address is set as the handle's opaque, so the rebalance callback, which librdkafka runs inside
 * consumer polls, reaches it. On assignment, the callback looks up committed offsets and sets the
 * start of partitions without one to the current end or the beginning. It then assigns
 * incrementally or eagerly according to the rebalance protocol and updates the count of assigned
 * partitions. poll turns messages into KafkaRecords, throwing on fatal client errors and logging
 * the others. poll, commit and close check the closed flag, so the handle is not used after
 * closing.
 */
#include "core/kafka/kafka_group_consumer.hpp"

#include <atomic>
#include <cstring>
#include <string_view>

#include "core/errors.hpp"
#include "core/kafka/kafka_handle.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::kafka {
namespace {

// Troubles of the connection come and go with the broker and are retried by
// the client; others are worth a warning.
bool is_transient(rd_kafka_resp_err_t error) {
  // Only lowers the log level in poll from warning to debug; partition EOF events are also
  // switched off in the constructor.
  return error == RD_KAFKA_RESP_ERR__TRANSPORT || error == RD_KAFKA_RESP_ERR__ALL_BROKERS_DOWN ||
         error == RD_KAFKA_RESP_ERR__PARTITION_EOF || error == RD_KAFKA_RESP_ERR__TIMED_OUT;
}

// "topic[partition]@offset, ..." for log lines.
std::string describe(const rd_kafka_topic_partition_list_t& partitions) {
  std::string text;
  for (int index = 0; index < partitions.cnt; ++index) {
    const rd_kafka_topic_partition_t& partition = partitions.elems[index];
    if (!text.empty()) text += ", ";
    text += std::string(partition.topic) + "[" + std::to_string(partition.partition) + "]";
    // Negative offsets are librdkafka's logical positions rather than real offsets, so they are
    // left out of the text.
    if (partition.offset >= 0) text += "@" + std::to_string(partition.offset);
  }
  return text.empty() ? "no partitions" : text;
}

bool is_cooperative(rd_kafka_t* handle) {
  // The protocol decides which assign calls apply. Cooperative rebalances pass only the partitions
  // that change; eager ones pass the whole set.
  return std::strcmp(rd_kafka_rebalance_protocol(handle), "COOPERATIVE") == 0;
}

}  // namespace

struct KafkaGroupConsumer::Impl {
  std::string group_id;
  bool start_at_end = true;
  int lookup_timeout_ms = 0;
  detail::Handle handle;
  // Atomic because assigned_partitions may be read from other threads while the polling thread's
  // rebalance callback updates it.
  std::atomic<std::size_t> assigned{0};
  // Set once by close(); poll and commit then return at once, and a second close does nothing.
  bool closed = false;

  // Fixes the start of every newly assigned partition that has no committed
  // offset, so that what is produced once the assignment counts is read.
  // Left to the client (auto.offset.reset), the end would be looked up only
  // after the assignment, and values sent in between would be skipped.
  void fix_start_offsets(rd_kafka_topic_partition_list_t* partitions) {
    rd_kafka_t* client = handle.get();
    // rd_kafka_committed writes each element's committed offset into the list, negative where the
    // group has none. If the look-up fails, nothing is fixed and the client's auto.offset.reset
    // decides the start.
    if (const rd_kafka_resp_err_t error =
            rd_kafka_committed(client, partitions, lookup_timeout_ms)) {
      log_warning("Kafka consumer of group %s: committed offsets unknown: %s", group_id,
                  rd_kafka_err2str(error));
      return;
    }
    for (int index = 0; index < partitions->cnt; ++index) {
      rd_kafka_topic_partition_t& partition = partitions->elems[index];
      // A partition with a committed offset resumes there.
      if (partition.offset >= 0) continue;
      if (!start_at_end) {
        partition.offset = RD_KAFKA_OFFSET_BEGINNING;
        continue;
      }
      std::int64_t low = 0;
      std::int64_t high = 0;
      const rd_kafka_resp_err_t error = rd_kafka_query_watermark_offsets(
          client, partition.topic, partition.partition, &low, &high, lookup_timeout_ms);
      if (error == RD_KAFKA_RESP_ERR_NO_ERROR) {
        // The high watermark is the offset the next produced message gets, so reading starts with
        // what is produced after this look-up. On failure the offset stays unset and
        // auto.offset.reset applies.
        partition.offset = high;
      } else {
        log_warning("Kafka consumer of group %s: end of %s[%d] unknown: %s", group_id,
                    partition.topic, partition.partition, rd_kafka_err2str(error));
      }
    }
  }

  void assign(rd_kafka_topic_partition_list_t* partitions) {
    rd_kafka_t* client = handle.get();
    fix_start_offsets(partitions);
    if (is_cooperative(client)) {
      report(rd_kafka_incremental_assign(client, partitions), "assign");
      // The cooperative list holds only the added partitions, so the count grows: 3 assigned plus
      // 2 added gives 5. The eager list is the full assignment and replaces the count.
      assigned += static_cast<std::size_t>(partitions->cnt);
    } else {
      report(rd_kafka_assign(client, partitions), "assign");
      assigned = static_cast<std::size_t>(partitions->cnt);
    }
    log_info("Kafka consumer of group %s assigned %s", group_id, describe(*partitions));
  }

  void revoke(rd_kafka_topic_partition_list_t* partitions) {
    rd_kafka_t* client = handle.get();
    if (is_cooperative(client)) {
      report(rd_kafka_incremental_unassign(client, partitions), "unassign");
      // The min keeps an unassign of more partitions than counted from wrapping the unsigned count
      // below zero.
      assigned -= std::min(assigned.load(), static_cast<std::size_t>(partitions->cnt));
    } else {
      // Eager revocation drops the whole assignment by assigning an empty one.
      report(rd_kafka_assign(client, nullptr), "unassign");
      assigned = 0;
    }
    log_info("Kafka consumer of group %s gave up %s", group_id, describe(*partitions));
  }

  // Assign errors are only logged; nothing is thrown from inside the rebalance callback. The
  // overload below also destroys the error object that the incremental calls return.
  void report(rd_kafka_resp_err_t error, const char* what) const {
    if (error != RD_KAFKA_RESP_ERR_NO_ERROR) {
      log_error("Kafka consumer of group %s cannot %s: %s", group_id, what,
                rd_kafka_err2str(error));
    }
  }
  void report(rd_kafka_error_t* error, const char* what) const {
    if (error == nullptr) return;
    log_error("Kafka consumer of group %s cannot %s: %s", group_id, what,
              rd_kafka_error_string(error));
    rd_kafka_error_destroy(error);
  }

  static void on_rebalance(rd_kafka_t* /*handle*/, rd_kafka_resp_err_t event,
                           rd_kafka_topic_partition_list_t* partitions, void* opaque) {
    Impl& impl = *static_cast<Impl*>(opaque);
    if (event == RD_KAFKA_RESP_ERR__ASSIGN_PARTITIONS) {
      impl.assign(partitions);
    } else {
      // A revocation, or a failed rebalance: either way the assignment is gone.
      if (event != RD_KAFKA_RESP_ERR__REVOKE_PARTITIONS) {
        log_warning("Kafka consumer of group %s: rebalance failed: %s", impl.group_id,
                    rd_kafka_err2str(event));
      }
      impl.revoke(partitions);
    }
  }
};

KafkaGroupConsumer::KafkaGroupConsumer(const GroupConsumerOptions& options)
    : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  // Checked before any client exists, so a bad value never reaches librdkafka.
  if (options.auto_offset_reset != "latest" && options.auto_offset_reset != "earliest") {
    throw ValueError("auto_offset_reset must be \"latest\" or \"earliest\", not \"" +
                     options.auto_offset_reset + "\"");
  }
  impl.group_id = options.group_id;
  impl.start_at_end = options.auto_offset_reset == "latest";
  impl.lookup_timeout_ms = static_cast<int>(options.offset_lookup_timeout.count());

  std::string topics;
  for (const auto& topic : options.topics) topics += (topics.empty() ? "" : ", ") + topic;
  detail::Conf conf = detail::make_conf(
      options.client, {
                          {"client.id", options.client_id},
                          {"group.id", options.group_id},
                          {"auto.offset.reset", options.auto_offset_reset},
                          {"enable.partition.eof", "false"},
                          {"fetch.wait.max.ms", std::to_string(options.fetch_wait.count())},
                      });
  // Both must be set on conf before make_handle takes it. The opaque stays valid because Impl
  // lives on the heap behind impl_ for the handle's lifetime.
  rd_kafka_conf_set_rebalance_cb(conf.get(), &Impl::on_rebalance);
  rd_kafka_conf_set_opaque(conf.get(), &impl);
  impl.handle = detail::make_handle(RD_KAFKA_CONSUMER, std::move(conf), "consumer of " + topics);
  rd_kafka_t* handle = impl.handle.get();
  // Errors and logs of the client arrive through the same poll.
  rd_kafka_poll_set_consumer(handle);

  detail::PartitionList subscription(
      rd_kafka_topic_partition_list_new(static_cast<int>(options.topics.size())));
  for (const auto& topic : options.topics) {
    rd_kafka_topic_partition_list_add(subscription.get(), topic.c_str(), RD_KAFKA_PARTITION_UA);
  }
  if (const rd_kafka_resp_err_t error = rd_kafka_subscribe(handle, subscription.get())) {
    throw detail::error_of(error, "cannot subscribe to " + topics);
  }
}

KafkaGroupConsumer::~KafkaGroupConsumer() {
  close();
}

std::optional<KafkaRecord> KafkaGroupConsumer::poll(std::chrono::milliseconds timeout) {
  if (impl_->closed) return std::nullopt;
  rd_kafka_t* handle = impl_->handle.get();
  detail::Message message(rd_kafka_consumer_poll(handle, static_cast<int>(timeout.count())));
  if (!message) return std::nullopt;
  // After a fatal error the client cannot continue; rd_kafka_fatal_error supplies the underlying
  // code and reason for the KafkaError.
  if (message->err == RD_KAFKA_RESP_ERR__FATAL) {
    char reason[512] = {};
    const rd_kafka_resp_err_t cause = rd_kafka_fatal_error(handle, reason, sizeof reason);
    throw KafkaError(static_cast<int>(cause),
                     "Kafka consumer of group " + impl_->group_id + " failed: " + reason);
  }
  if (message->err != RD_KAFKA_RESP_ERR_NO_ERROR) {
    const std::string text = rd_kafka_message_errstr(message.get());
    if (is_transient(message->err)) {
      log_debug("Kafka consumer of group %s: %s", impl_->group_id, text);
    } else {
      log_warning("Kafka consumer of group %s: %s", impl_->group_id, text);
    }
    // Non-fatal errors yield no record; the caller simply polls again.
    return std::nullopt;
  }
  KafkaRecord record;
  record.offset = message->offset;
  // A value that does not parse does not throw: the record still carries its offset, with `error`
  // set instead of `value`.
  try {
    record.value = parse_json(detail::payload_of(*message));
  } catch (const std::exception& error) {
    record.error = error.what();
  }
  return record;
}

void KafkaGroupConsumer::commit() {
  if (impl_->closed) return;
  const rd_kafka_resp_err_t error = rd_kafka_commit(impl_->handle.get(), nullptr, /*async=*/0);
  // __NO_OFFSET means there was nothing new to commit.
  if (error != RD_KAFKA_RESP_ERR_NO_ERROR && error != RD_KAFKA_RESP_ERR__NO_OFFSET) {
    throw detail::error_of(error, "cannot commit the offsets of group " + impl_->group_id);
  }
}

void KafkaGroupConsumer::close() {
  if (impl_->closed) return;
  impl_->closed = true;
  // An unclean close is only logged, because close also runs from the destructor.
  if (const rd_kafka_resp_err_t error = rd_kafka_consumer_close(impl_->handle.get())) {
    log_warning("Kafka consumer of group %s did not close cleanly: %s", impl_->group_id,
                rd_kafka_err2str(error));
  }
}

std::size_t KafkaGroupConsumer::assigned_partitions() const noexcept {
  // An atomic load, so reading the count from another thread is well defined.
  return impl_->assigned;
}

const std::string& KafkaGroupConsumer::group_id() const noexcept {
  return impl_->group_id;
}

}  // namespace orvane_data_processing::kafka
