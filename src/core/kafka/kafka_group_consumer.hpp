#pragma once
// A Kafka consumer that joins a consumer group: it subscribes to topics by
// name and the group shares their partitions out. Polled by one thread,
// which is where assignments, values and errors arrive. Values are parsed as
// JSON; offsets are stored as records are handed out and committed by the
// client's periodic commit, by commit() and on close().
//
//   KafkaGroupConsumer consumer({.client = client, .topics = {"items"}, .group_id = "g"});
//   while (!stopping) {
//     if (auto record = consumer.poll(500ms)) handle(*record);
//   }
//   consumer.commit();
//   consumer.close();

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/kafka/kafka_partition_reader.hpp"
#include "core/kafka/kafka_settings.hpp"

namespace orvane_data_processing::kafka {

struct GroupConsumerOptions {
  KafkaClientConfig client;
  std::vector<std::string> topics;
  std::string group_id;
  // Where a partition without a committed offset starts when it is
  // assigned: "latest" (its end at that moment) or "earliest".
  std::string auto_offset_reset = "latest";
  std::string client_id = "orvane-group-consumer";
  // Bound on the look-ups that fix a partition's start when it is assigned.
  std::chrono::milliseconds offset_lookup_timeout{std::chrono::seconds(10)};
  // fetch.wait.max.ms (see ReaderOptions::fetch_wait).
  std::chrono::milliseconds fetch_wait{std::chrono::milliseconds(100)};
};

class KafkaGroupConsumer {
 public:
  // Creates the client and subscribes; joining the group happens in the
  // first polls. Throws KafkaError when librdkafka refuses a setting, the
  // handle or the subscription, ValueError for an unknown auto_offset_reset.
  explicit KafkaGroupConsumer(const GroupConsumerOptions& options);
  // close() unless done.
  ~KafkaGroupConsumer();
  KafkaGroupConsumer(const KafkaGroupConsumer&) = delete;
  KafkaGroupConsumer& operator=(const KafkaGroupConsumer&) = delete;

  // The next record, waiting at most `timeout`; nullopt when none came (or
  // after close). A value that is not UTF-8 JSON text comes as a record with
  // `error` set. Assignments are served here: a newly assigned partition's
  // start is fixed (committed offset, else its end or beginning) before the
  // assignment counts. Connection trouble is logged and retried by the
  // client; a fatal client error throws KafkaError.
  std::optional<KafkaRecord> poll(std::chrono::milliseconds timeout);

  // Commits the offsets of the records handed out so far and waits for the
  // broker's answer. Nothing new to commit is no error. Throws KafkaError.
  void commit();

  // Leaves the group and closes the client (stored offsets are committed on
  // the way out). Later calls do nothing.
  void close();

  // Partitions assigned to this member now, their start fixed. Safe from
  // any thread.
  std::size_t assigned_partitions() const noexcept;

  const std::string& group_id() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane_data_processing::kafka
