/*
 * Reads the run's settings from environment variables: the broker address, the storage domains and
 * the stall timeout. An unset variable and an empty one are treated alike, as not given.
 */
#include "augment_stream/stream_settings.hpp"

#include <cstdlib>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {
namespace {

std::string setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// "host" or "host:port" ("[v6]" or "[v6]:port" for IPv6 addresses).
std::string broker_address(const std::string& text) {
  if (text.empty()) throw ValueError(std::string(kKafkaBrokersSetting) + " is empty");
  const std::size_t bracket = text.rfind(']');
  // Without brackets, a port is found only when there is exactly one colon, so a bare IPv6 address
  // like ::1 gets the default port appended. With brackets the colon must come after the bracket,
  // so [::1]:9093 keeps its port and [::1] gets the default.
  const std::size_t colon = text.rfind(':');
  const bool has_port = colon != std::string::npos &&
                        (bracket == std::string::npos ? text.find(':') == colon : colon > bracket);
  if (!has_port) return text + ":" + std::to_string(kDefaultKafkaPort);
  const std::string port = text.substr(colon + 1);
  std::int64_t number = 0;
  try {
    number = parse_int(port);
  } catch (const ValueError&) {
    throw ValueError("the port of " + std::string(kKafkaBrokersSetting) +
                     " is not a number: " + port);
  }
  // A leading colon, as in :9093, leaves no host.
  if (number < 1 || number > 65535 || colon == 0) {
    throw ValueError(std::string(kKafkaBrokersSetting) + " names no usable host and port: " + text);
  }
  return text;
}

}  // namespace

std::string get_kafka_brokers() {
  const std::string configured = setting(kKafkaBrokersSetting);
  try {
    if (configured.empty()) {
      return std::string(kDefaultKafkaHost) + ":" + std::to_string(kDefaultKafkaPort);
    }
    return broker_address(configured);
  } catch (const std::exception& error) {
    log_error("Error retrieving Kafka broker details: %s", error.what());
    throw;
  }
}

StorageDomains StorageDomains::from_environment() {
  StorageDomains domains;
  // An empty variable leaves that field as a new StorageDomains holds it.
  if (std::string s3 = setting(kS3DomainSetting); !s3.empty()) domains.s3 = std::move(s3);
  if (std::string gcs = setting(kGcsHostSetting); !gcs.empty()) domains.gcs = std::move(gcs);
  return domains;
}

std::chrono::seconds stall_timeout_from_environment() {
  const std::string configured = setting(kStallSecondsSetting);
  if (configured.empty()) return kDefaultStallTimeout;
  std::int64_t seconds = 0;
  try {
    seconds = parse_int(configured);
  } catch (const ValueError&) {
    // Text that is not a number is treated as 0, so it meets the same error as zero or a negative
    // value.
    seconds = 0;
  }
  if (seconds < 1) {
    throw ValueError(std::string(kStallSecondsSetting) + " must be a positive whole number, not " +
                     configured);
  }
  return std::chrono::seconds(seconds);
}

}  // namespace orvane_data_processing::augment_stream
