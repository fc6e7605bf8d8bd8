/*
 * Turns a job record's security fields into librdkafka settings and prints settings with secret
 * values masked. security_settings reads only the keys security_protocol and ssl_check_hostname,
 * plus those starting with sasl_ or ssl_, and ignores the rest. Most keys map to their dotted
 * spelling, and the eight in kRenamed map to a different librdkafka name. is_secret_setting
 * decides masking both here and in the refusal message of make_conf.
 */
#include "core/kafka/kafka_settings.hpp"

#include <array>
#include <utility>

#include "core/json_writer.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::kafka {
namespace {

// Job-side spellings whose librdkafka name is not the key with dots.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kRenamed{{
    {"sasl_plain_username", "sasl.username"},
    {"sasl_plain_password", "sasl.password"},
    {"ssl_cafile", "ssl.ca.location"},
    {"ssl_certfile", "ssl.certificate.location"},
    {"ssl_keyfile", "ssl.key.location"},
    {"ssl_password", "ssl.key.password"},
    {"ssl_crlfile", "ssl.crl.location"},
    {"ssl_ciphers", "ssl.cipher.suites"},
}};

bool starts_with(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
  // of throwing.
  return text.substr(0, prefix.size()) == prefix;
}

std::string dotted(std::string_view key) {
  std::string name(key);
  for (char& c : name) {
    if (c == '_') c = '.';
  }
  return name;
}

std::string setting_value(const std::string& key, const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  // Numbers are written as JSON text, e.g. the integer 3 becomes "3".
  if (value.is_number()) return dump_json(value);
  throw TypeError("Kafka setting " + key + " must be text, a number or a truth value");
}

}  // namespace

std::vector<KafkaSetting> security_settings(const Json& record) {
  std::vector<KafkaSetting> settings;
  if (!record.is_object()) return settings;
  for (const auto& [key, value] : record.items()) {
    if (key == "security_protocol") {
      settings.push_back({"security.protocol", setting_value(key, value)});
    } else if (key == "ssl_check_hostname") {
      // librdkafka checks the host name through its endpoint identification.
      const bool check =
          value.is_boolean() ? value.get<bool>() : setting_value(key, value) == "true";
      settings.push_back({"ssl.endpoint.identification.algorithm", check ? "https" : "none"});
    } else if (starts_with(key, "sasl_") || starts_with(key, "ssl_")) {
      std::string name = dotted(key);
      for (const auto& [from, to] : kRenamed) {
        // The rename replaces the dotted form, e.g. ssl_cafile becomes ssl.ca.location rather than
        // ssl.cafile.
        if (key == from) name = std::string(to);
      }
      settings.push_back({std::move(name), setting_value(key, value)});
    }
  }
  return settings;
}

bool is_secret_setting(std::string_view name) {
  // Mechanism names stay readable; any other sasl. or ssl. name is masked, e.g. ssl.ca.location
  // prints as ***.
  if (name == "sasl.mechanism" || name == "sasl.mechanisms") return false;
  return starts_with(name, "sasl.") || starts_with(name, "ssl.") ||
         name.find("password") != std::string_view::npos ||
         name.find("secret") != std::string_view::npos;
}

std::string describe_settings(const std::vector<KafkaSetting>& settings) {
  std::string text;
  for (const auto& setting : settings) {
    if (!text.empty()) text += ", ";
    text += setting.name + "=" + (is_secret_setting(setting.name) ? "***" : setting.value);
  }
  return text;
}

}  // namespace orvane_data_processing::kafka
