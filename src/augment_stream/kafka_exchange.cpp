/*
 * Builds both clients of an exchange from one client configuration. The producer may only send to
 * the request topic. The reader follows the response topic under the given group. A client that
 * cannot be made throws out of this function.
 */
#include "augment_stream/kafka_exchange.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {

KafkaExchange open_kafka_exchange(const kafka::KafkaClientConfig& client,
                                  const std::string& client_id, const std::string& request_topic,
                                  const std::string& response_topic, const std::string& group) {
  kafka::ProducerOptions producer;
  producer.client = client;
  producer.client_id = client_id;
  producer.send_retries = 3;
  producer.max_block = std::chrono::seconds(5);
  producer.topics = {request_topic};

  kafka::ReaderOptions reader;
  reader.client = client;
  reader.topic = response_topic;
  reader.group_id = group;

  KafkaExchange exchange;
  exchange.requests = std::make_unique<kafka::KafkaProducer>(producer);
  exchange.answers = std::make_unique<kafka::KafkaPartitionReader>(reader);
  return exchange;
}

}  // namespace orvane_data_processing::augment_stream
