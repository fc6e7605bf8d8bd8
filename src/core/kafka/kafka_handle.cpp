/*
 * Builds librdkafka configurations and client handles for the Kafka clients, and holds small
 * helpers they share. make_conf applies settings in a fixed order: first the bootstrap servers and
 * the connection-close default, then the client's own settings, then the config's. It then routes
 * logging to the service logger. make_handle consumes that configuration, and warm_up, error_of
 * and payload_of work on a live handle or message.
 */
#include "core/kafka/kafka_handle.hpp"

#include <array>

#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::kafka::detail {
namespace {

// librdkafka logs with syslog levels; warnings and worse go out as warnings
// (a broker that went away), the chatter as debug lines.
void forward_log(const rd_kafka_t* handle, int level, const char* facility, const char* text) {
  const char* name = handle != nullptr ? rd_kafka_name(handle) : "kafka";
  // Syslog levels run from 0 (emergency) to 7 (debug), with 4 meaning warning, so levels 0 through
  // 4 become warnings and 5 through 7 become debug lines.
  if (level <= 4) {
    log_warning("Kafka %s %s: %s", name, facility, text);
  } else {
    log_debug("Kafka %s %s: %s", name, facility, text);
  }
}

void set(rd_kafka_conf_t* conf, const KafkaSetting& setting) {
  // Zero-initialised so the buffer is still a terminated string if librdkafka writes nothing into
  // it.
  std::array<char, 512> reason{};
  if (rd_kafka_conf_set(conf, setting.name.c_str(), setting.value.c_str(), reason.data(),
                        reason.size()) != RD_KAFKA_CONF_OK) {
    // librdkafka's reason may quote the value.
    const std::string why = is_secret_setting(setting.name) ? "refused" : reason.data();
    throw KafkaError(0, "Kafka setting " + setting.name + ": " + why);
  }
}

}  // namespace

Conf make_conf(const KafkaClientConfig& config, const std::vector<KafkaSetting>& own) {
  Conf conf(rd_kafka_conf_new());
  set(conf.get(), {"bootstrap.servers", config.bootstrap_servers});
  // A broker closing an idle connection is no news worth a warning.
  set(conf.get(), {"log.connection.close", "false"});
  // Order matters because a later rd_kafka_conf_set of the same name replaces the earlier value.
  // config.settings come last and so win over both the client's own settings and the two defaults,
  // e.g. log.connection.close=true from the config overrides false.
  for (const auto& setting : own) set(conf.get(), setting);
  for (const auto& setting : config.settings) set(conf.get(), setting);
  rd_kafka_conf_set_log_cb(conf.get(), forward_log);
  return conf;
}

Handle make_handle(rd_kafka_type_t type, Conf conf, std::string_view role) {
  std::array<char, 512> reason{};
  rd_kafka_t* handle = rd_kafka_new(type, conf.get(), reason.data(), reason.size());
  if (handle == nullptr) {
    // rd_kafka_new leaves the configuration with the caller on failure, so conf still frees it as
    // this throw unwinds.
    throw KafkaError(0, "cannot create Kafka " + std::string(role) + ": " + reason.data());
  }
  conf.release();  // rd_kafka_new owns it now
  return Handle(handle);
}

void warm_up(rd_kafka_t* handle, const std::string& topic, std::chrono::milliseconds bound) {
  // The topic handle only names the topic for the metadata request, and unique_ptr destroys it on
  // every return path.
  std::unique_ptr<rd_kafka_topic_t, decltype(&rd_kafka_topic_destroy)> topic_handle(
      rd_kafka_topic_new(handle, topic.c_str(), nullptr), rd_kafka_topic_destroy);
  if (!topic_handle) return;
  const struct rd_kafka_metadata* metadata = nullptr;
  const rd_kafka_resp_err_t error =
      rd_kafka_metadata(handle, 0, topic_handle.get(), &metadata, static_cast<int>(bound.count()));
  if (error == RD_KAFKA_RESP_ERR_NO_ERROR) {
    rd_kafka_metadata_destroy(metadata);
  } else {
    log_debug("Kafka %s: no metadata for %s yet: %s", rd_kafka_name(handle), topic,
              rd_kafka_err2str(error));
  }
}

KafkaError error_of(rd_kafka_resp_err_t code, std::string_view context) {
  return KafkaError(static_cast<int>(code), std::string(context) + ": " + rd_kafka_err2str(code));
}

std::string_view payload_of(const rd_kafka_message_t& message) {
  // A message without a value gives an empty view. Either way the view points into the message and
  // is valid only while the message lives.
  if (message.payload == nullptr) return {};
  return {static_cast<const char*>(message.payload), message.len};
}

}  // namespace orvane_data_processing::kafka::detail
