#pragma once
// The two Kafka clients of a request-and-answer exchange (item pages, upload
// addresses): requests go out with 3 send retries and at most 5 s of waiting
// on a full queue; answers are read from partition 0 of their topic, from
// its end as it stands when the exchange is opened (before any request, so
// none is missed), and never committed.

#include <memory>
#include <string>

#include "core/kafka/kafka_partition_reader.hpp"
#include "core/kafka/kafka_producer.hpp"

namespace orvane_data_processing::augment_stream {

struct KafkaExchange {
  std::unique_ptr<kafka::KafkaProducer> requests;
  std::unique_ptr<kafka::KafkaPartitionReader> answers;
};

// KafkaError when a client cannot be made.
KafkaExchange open_kafka_exchange(const kafka::KafkaClientConfig& client,
                                  const std::string& client_id, const std::string& request_topic,
                                  const std::string& response_topic, const std::string& group);

}  // namespace orvane_data_processing::augment_stream
