#include "augment_stream/stream_settings.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "scoped_setting.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using namespace odp::augment_stream;

using odp::testing::ScopedSetting;

TEST(StreamSettings, KafkaBrokersTakePort9092UnlessTheyNameOne) {
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "localhost:9092"},    {"kafka.internal", "kafka.internal:9092"},
      {"kafka:19092", "kafka:19092"}, {"[::1]", "[::1]:9092"},
      {"[::1]:9093", "[::1]:9093"},
  };
  for (const auto& [setting, brokers] : cases) {
    ScopedSetting scoped(kKafkaBrokersSetting, setting);
    EXPECT_EQ(get_kafka_brokers(), brokers) << (setting ? setting : "unset");
  }
  odp::testing::LogCapture logs;
  for (const char* bad : {"kafka:port", "kafka:0", ":9092"}) {
    ScopedSetting scoped(kKafkaBrokersSetting, bad);
    EXPECT_THROW(get_kafka_brokers(), odp::ValueError) << bad;
  }
  EXPECT_EQ(logs.count(spdlog::level::err, "Error retrieving Kafka broker details: "), 3u);
}

TEST(StreamSettings, StorageDomainsAndTheStallTimeOut) {
  {
    ScopedSetting s3(kS3DomainSetting, nullptr);
    ScopedSetting gcs(kGcsHostSetting, "gcs.local");
    const StorageDomains domains = StorageDomains::from_environment();
    EXPECT_EQ(domains.s3, "amazonaws.com");
    EXPECT_EQ(domains.gcs, "gcs.local");
  }
  {
    ScopedSetting stall(kStallSecondsSetting, nullptr);
    EXPECT_EQ(stall_timeout_from_environment(), std::chrono::seconds(600));
  }
  {
    ScopedSetting stall(kStallSecondsSetting, "3");
    EXPECT_EQ(stall_timeout_from_environment(), std::chrono::seconds(3));
  }
  for (const char* bad : {"0", "-5", "soon"}) {
    ScopedSetting stall(kStallSecondsSetting, bad);
    EXPECT_THROW(stall_timeout_from_environment(), odp::ValueError) << bad;
  }
}
