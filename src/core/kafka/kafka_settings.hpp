#pragma once
// What the Kafka clients of one cluster share: the bootstrap address, the
// further librdkafka settings (security above all), and the error type every
// client throws. Settings always travel in librdkafka's own names.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::kafka {

// A failure reported by librdkafka, carrying its text. code() is librdkafka's
// error code (rd_kafka_resp_err_t), 0 when the failure has none (a setting
// the library refused).
class KafkaError : public Error {
 public:
  KafkaError(int code, const std::string& message) : Error(message), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

struct KafkaSetting {
  std::string name;  // a librdkafka configuration property
  std::string value;
};

struct KafkaClientConfig {
  std::string bootstrap_servers;  // "host:port[,host:port...]"
  // Applied after each client's own settings, in order (security settings).
  std::vector<KafkaSetting> settings;
};

// The security keys of a job's Kafka record in librdkafka's names:
// security_protocol, sasl_* and ssl_* as the job spells them (sasl_plain_
// username, ssl_cafile, ...), in record order. Other keys are not read. A
// value that is neither text, number nor truth value is a TypeError naming
// the key.
std::vector<KafkaSetting> security_settings(const Json& record);

// Whether a setting's value must not be shown (passwords, keys, secrets,
// anything of sasl.* or ssl.* but the mechanism).
bool is_secret_setting(std::string_view name);

// "name=value, ..." with the values of secret settings shown as "***".
std::string describe_settings(const std::vector<KafkaSetting>& settings);

}  // namespace orvane_data_processing::kafka
