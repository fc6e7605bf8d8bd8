#pragma once
// A Kafka consumer of one partition at an explicit offset. A thread of its
// own polls the partition, parses each value as JSON and queues the record;
// callers take records in offset order, each record once, waiting on a
// condition variable up to a deadline of their own. Offsets are never
// committed, so the group name replays nothing.
//
//   KafkaPartitionReader answers({.client = client, .topic = "answers", .group_id = "g"});
//   send_request();                       // after construction: no answer is missed
//   auto record = answers.take_one(std::chrono::steady_clock::now() + 10s);

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/kafka/kafka_settings.hpp"

namespace orvane_data_processing::kafka {

struct ReaderOptions {
  KafkaClientConfig client;
  std::string topic;
  std::string group_id;  // told to the broker; never committed under
  std::int32_t partition = 0;
  // Where reading starts: an offset (0 for the beginning), or by default the
  // partition's high watermark as it stands when the reader is built.
  std::optional<std::int64_t> start_offset;
  // Bound on reading the watermark at construction.
  std::chrono::milliseconds metadata_timeout{std::chrono::seconds(10)};
  // fetch.wait.max.ms: how long a fetch may wait at the broker for data. A
  // real broker answers as soon as data comes, so this bounds only the idle
  // traffic; brokers that do not hold fetches (the mock cluster) answer
  // empty at once, and it becomes the reader's latency.
  std::chrono::milliseconds fetch_wait{std::chrono::milliseconds(100)};
};

struct KafkaRecord {
  std::int64_t offset = -1;
  Json value;         // the parsed value; null when `error` is set
  std::string error;  // why the value is not UTF-8 JSON text
  bool ok() const noexcept { return error.empty(); }
};

class KafkaPartitionReader {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads the start position, assigns the partition at it and starts
  // polling. Throws KafkaError when the client cannot be made or the
  // watermark cannot be read in time (a topic that does not exist yet is
  // read from its beginning).
  explicit KafkaPartitionReader(const ReaderOptions& options);
  // Stops polling and closes the consumer; waiting callers return first.
  ~KafkaPartitionReader();
  KafkaPartitionReader(const KafkaPartitionReader&) = delete;
  KafkaPartitionReader& operator=(const KafkaPartitionReader&) = delete;

  // The offset reading started at.
  std::int64_t start_offset() const noexcept;

  // The oldest record not yet taken, waiting for one until `deadline`;
  // nullopt when none came or the reader was interrupted.
  std::optional<KafkaRecord> take_one(Clock::time_point deadline);
  // Every record not yet taken, waiting for at least one until `deadline`.
  std::vector<KafkaRecord> take_all(Clock::time_point deadline);

  // Wakes every waiting caller; from now on no call waits (queued records
  // are still handed out). For shutting a run down.
  void interrupt();
  bool interrupted() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane_data_processing::kafka
