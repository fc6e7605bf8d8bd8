/*
 * Checks three things: how a record's security keys become librdkafka setting names, how
 * descriptions mask secret values, and how the producer reports a setting that the client library
 * refuses. rendered joins each setting as name=value, in order, so a whole list can be compared in
 * one assertion.
 */
#include "core/kafka/kafka_settings.hpp"

#include <gtest/gtest.h>

#include "core/kafka/kafka_producer.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::kafka::KafkaSetting;

namespace {

std::vector<std::string> rendered(const std::vector<KafkaSetting>& settings) {
  std::vector<std::string> lines;
  for (const auto& setting : settings) lines.push_back(setting.name + "=" + setting.value);
  return lines;
}

}  // namespace

// Only the security keys come out, in the order of the expected list; bootstrap_servers,
// consumer_group and retries are dropped. An ssl_check_hostname of false becomes the endpoint
// identification algorithm "none".
TEST(KafkaSettings, SecurityKeysAreMappedToLibrdkafkaNamesAndOthersIgnored) {
  const Json record = Json::parse(R"({
    "bootstrap_servers": "b:9092", "consumer_group": "g", "retries": 3,
    "security_protocol": "SASL_SSL", "sasl_mechanism": "PLAIN",
    "sasl_plain_username": "user", "sasl_plain_password": "pw",
    "ssl_cafile": "/ca.pem", "ssl_certfile": "/c.pem", "ssl_keyfile": "/k.pem",
    "ssl_password": "kp", "ssl_check_hostname": false,
    "sasl_kerberos_service_name": "kafka"})");
  EXPECT_EQ(rendered(odp::kafka::security_settings(record)),
            (std::vector<std::string>{
                "security.protocol=SASL_SSL", "sasl.mechanism=PLAIN", "sasl.username=user",
                "sasl.password=pw", "ssl.ca.location=/ca.pem", "ssl.certificate.location=/c.pem",
                "ssl.key.location=/k.pem", "ssl.key.password=kp",
                "ssl.endpoint.identification.algorithm=none", "sasl.kerberos.service.name=kafka"}));
  // An array in place of an object gives no settings, while a password that is not a string throws
  // TypeError.
  EXPECT_TRUE(odp::kafka::security_settings(Json::array()).empty());
  EXPECT_THROW(odp::kafka::security_settings(Json{{"sasl_plain_password", Json::array()}}),
               odp::TypeError);
}

// sasl.username, sasl.password and ssl.key.password show *** in place of their values.
// security.protocol, sasl.mechanism and bootstrap.servers show their values as given. All are
// joined with ", " in input order.
TEST(KafkaSettings, DescriptionsMaskSecretsButNotTheMechanism) {
  const std::vector<KafkaSetting> settings{
      {"security.protocol", "SASL_SSL"}, {"sasl.mechanism", "PLAIN"},
      {"sasl.username", "user"},         {"sasl.password", "pw"},
      {"ssl.key.password", "kp"},        {"bootstrap.servers", "b:9092"}};
  EXPECT_EQ(odp::kafka::describe_settings(settings),
            "security.protocol=SASL_SSL, sasl.mechanism=PLAIN, sasl.username=***, "
            "sasl.password=***, ssl.key.password=***, bootstrap.servers=b:9092");
}

// An unknown name makes the producer's constructor throw a KafkaError that names the setting.
TEST(KafkaSettings, ARefusedSettingNamesItAndHidesASecretValue) {
  odp::kafka::ProducerOptions options;
  options.client.bootstrap_servers = "127.0.0.1:1";
  options.client.settings = {{"no.such.setting", "1"}};
  try {
    odp::kafka::KafkaProducer producer(options);
    FAIL() << "the setting was accepted";
  } catch (const odp::kafka::KafkaError& error) {
    EXPECT_NE(std::string(error.what()).find("no.such.setting"), std::string::npos);
  }
  // The message must match exactly, name and "refused" only, so the value "hunter2" does not
  // appear in it.
  options.client.settings = {{"ssl.key.password.typo", "hunter2"}};
  try {
    odp::kafka::KafkaProducer producer(options);
    FAIL() << "the setting was accepted";
  } catch (const odp::kafka::KafkaError& error) {
    EXPECT_EQ(std::string(error.what()), "Kafka setting ssl.key.password.typo: refused");
  }
}
