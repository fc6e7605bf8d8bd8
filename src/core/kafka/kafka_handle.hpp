#pragma once
// Internal to core/kafka: RAII owners of librdkafka's handles and the one
// place where a client's configuration is assembled. Not included by the
// public headers, so users of the clients do not see librdkafka.

#include <librdkafka/rdkafka.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/kafka/kafka_settings.hpp"

namespace orvane_data_processing::kafka::detail {

struct ConfDeleter {
  void operator()(rd_kafka_conf_t* conf) const noexcept { rd_kafka_conf_destroy(conf); }
};
using Conf = std::unique_ptr<rd_kafka_conf_t, ConfDeleter>;

struct HandleDeleter {
  void operator()(rd_kafka_t* handle) const noexcept { rd_kafka_destroy(handle); }
};
using Handle = std::unique_ptr<rd_kafka_t, HandleDeleter>;

struct PartitionListDeleter {
  void operator()(rd_kafka_topic_partition_list_t* list) const noexcept {
    rd_kafka_topic_partition_list_destroy(list);
  }
};
using PartitionList = std::unique_ptr<rd_kafka_topic_partition_list_t, PartitionListDeleter>;

struct MessageDeleter {
  void operator()(rd_kafka_message_t* message) const noexcept { rd_kafka_message_destroy(message); }
};
using Message = std::unique_ptr<rd_kafka_message_t, MessageDeleter>;

// A configuration with the bootstrap address, then `own` (the client's
// settings), then the config's further settings, with librdkafka's log lines
// routed to the service's logger. A refused setting is a KafkaError naming it
// (its value is not shown when it is a secret).
Conf make_conf(const KafkaClientConfig& config, const std::vector<KafkaSetting>& own);

// rd_kafka_new; the configuration is consumed. `role` names the client in
// the error text.
Handle make_handle(rd_kafka_type_t type, Conf conf, std::string_view role);

// Asks for a topic's metadata now (for at most `bound`), so the client does
// not wait for its periodic metadata scan, up to a second, before the first
// send or fetch. A failure only means that wait; it is logged at debug level.
void warm_up(rd_kafka_t* handle, const std::string& topic, std::chrono::milliseconds bound);

// KafkaError(code, context + ": " + librdkafka's text for the code).
KafkaError error_of(rd_kafka_resp_err_t code, std::string_view context);

// A message's value as text (no copy beyond the string).
std::string_view payload_of(const rd_kafka_message_t& message);

}  // namespace orvane_data_processing::kafka::detail
