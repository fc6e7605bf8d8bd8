#pragma once
// Kafka for a test: the in-process mock cluster (bootstrap, one-partition
// topics, broker down and up) and a reader of everything a topic holds.
//
//   KafkaMockCluster cluster;
//   cluster.create_topic("new_items");
//   run_the_service(cluster.bootstrap());
//   TopicReader published(cluster.bootstrap(), "new_items");
//   auto values = published.wait_for(5);   // a watchdog, not a sleep

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/kafka/kafka_mock_cluster.hpp"
#include "core/kafka/kafka_partition_reader.hpp"

namespace orvane_data_processing::testing {

using kafka::KafkaMockCluster;

// Reads partition 0 of a topic from its first record.
class TopicReader {
 public:
  TopicReader(const std::string& bootstrap, const std::string& topic);

  // Every value read so far, once `count` have arrived or `watchdog` passed
  // (the caller checks the count). Values that are not JSON fail the test.
  std::vector<Json> wait_for(std::size_t count,
                             std::chrono::milliseconds watchdog = std::chrono::seconds(30));
  // Every value read after `quiet` more: to see that nothing else arrives.
  std::vector<Json> settle(std::chrono::milliseconds quiet);

 private:
  void take_until(std::chrono::steady_clock::time_point deadline, std::size_t count);

  kafka::KafkaPartitionReader reader_;
  std::vector<Json> values_;
};

}  // namespace orvane_data_processing::testing
