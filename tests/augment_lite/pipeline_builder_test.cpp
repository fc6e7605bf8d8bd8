// The builder: what a good configuration builds, and how a bad one fails.

#include "augment_lite/pipeline_builder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "support/kafka_mock.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::augment_lite::create_augment_job_pipeline;
using odp::augment_lite::LiteKafkaConfig;

// A valid configuration gives five stages with these thread counts, plus one producer feeding the
// first stage.
TEST(LitePipelineBuilder, BuildsTheFiveStagesBehindTheKafkaIntake) {
  odp::testing::KafkaMockCluster cluster;
  const Json config = {{"consumer_topic", "in"},
                       {"producer_topic", "out"},
                       {"bootstrap_servers", {cluster.bootstrap()}}};
  const auto pipeline = create_augment_job_pipeline(config);
  ASSERT_NE(pipeline, nullptr);
  EXPECT_EQ(pipeline->producer_count(), 1u);
  std::vector<std::string> stages;
  // to_string reports the name, the thread count and the flags, including which stage is last.
  for (const auto& stage : pipeline->stages()) {
    stages.push_back(stage.to_string());
  }
  EXPECT_EQ(stages,
            (std::vector<std::string>{
                "Fetch Dataset Items (2 threads, loop)", "Download Images (10 threads, loop)",
                "Apply Augmentations (8 threads, loop)", "Update and Upload (10 threads, loop)",
                "Publish Results (2 threads, loop, last stage)"}));
}

// The pipeline is destroyed while running, with no request_stop. Destruction has to stop the
// worker threads within 30 seconds.
TEST(LitePipelineBuilder, ARunningPipelineDroppedWithoutAStopEndsPromptly) {
  odp::testing::KafkaMockCluster cluster;
  auto pipeline = create_augment_job_pipeline({{"consumer_topic", "in"},
                                               {"producer_topic", "out"},
                                               {"bootstrap_servers", {cluster.bootstrap()}}});
  ASSERT_NE(pipeline, nullptr);
  pipeline->start();
  // The reset runs on another thread, so a destructor that hangs fails the test instead of
  // blocking it.
  auto dropped = std::async(std::launch::async, [&] { pipeline.reset(); });
  EXPECT_EQ(dropped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(LitePipelineBuilder, ABadConfigurationBuildsNothing) {
  // Each bad configuration is paired with text that must follow the setup error prefix in the
  // error log.
  const std::pair<Json, std::string> cases[] = {
      {{{"consumer_topic", "in"}, {"bootstrap_servers", {"127.0.0.1:9"}}}, "'producer_topic'"},
      {{{"producer_topic", "out"}, {"bootstrap_servers", {"127.0.0.1:9"}}}, "'consumer_topic'"},
      {{{"consumer_topic", "in"}, {"producer_topic", "out"}}, "'bootstrap_servers'"},
      {{{"consumer_topic", "in"}, {"producer_topic", "out"}, {"bootstrap_servers", "127.0.0.1:9"}},
       "bootstrap_servers must be a list of broker addresses"},
      {{{"consumer_topic", "in"},
        {"producer_topic", "out"},
        {"bootstrap_servers", {"127.0.0.1:9"}},
        {"consumer_group", 5}},
       "consumer_group must be text"},
      {{{"consumer_topic", "in"},
        {"producer_topic", "out"},
        {"bootstrap_servers", {"127.0.0.1:9"}},
        {"security_protocol", "carrier pigeon"}},
       "Kafka setting security.protocol"},
  };
  for (const auto& [config, cause] : cases) {
    // A fresh capture for each case makes sure a match comes from that configuration only.
    odp::testing::LogCapture logs;
    // A bad configuration gives a null pipeline and an error log line. It does not throw.
    EXPECT_EQ(create_augment_job_pipeline(config), nullptr) << config.dump();
    EXPECT_TRUE(
        logs.contains(spdlog::level::err, "Error setting up data augmentation pipeline: " + cause))
        << config.dump();
  }
  // A configuration that is not a JSON object throws TypeError instead of returning null.
  for (const Json& not_a_record : {Json(), Json::array(), Json("in")}) {
    EXPECT_THROW(create_augment_job_pipeline(not_a_record), odp::TypeError) << not_a_record.dump();
  }
}

TEST(LitePipelineBuilder, ConfigurationDefaultsAndSecurityKeys) {
  const LiteKafkaConfig plain = LiteKafkaConfig::from_json(
      {{"consumer_topic", "in"}, {"producer_topic", "out"}, {"bootstrap_servers", Json::array()}});
  // The consumer group defaults to augmentation_pipeline when it is not given.
  EXPECT_EQ(plain.consumer_group, "augmentation_pipeline");
  EXPECT_TRUE(plain.security.empty());

  const LiteKafkaConfig secured = LiteKafkaConfig::from_json({{"consumer_topic", "in"},
                                                              {"producer_topic", "out"},
                                                              {"bootstrap_servers", {"a:1", "b:2"}},
                                                              {"consumer_group", "g"},
                                                              {"security_protocol", "SASL_SSL"},
                                                              {"sasl_plain_password", "secret"}});
  EXPECT_EQ(secured.bootstrap_servers, (std::vector<std::string>{"a:1", "b:2"}));
  EXPECT_EQ(secured.consumer_group, "g");
  // Each security key given becomes one entry under its Kafka setting name. Two keys here give two
  // entries, in this order.
  ASSERT_EQ(secured.security.size(), 2u);
  EXPECT_EQ(secured.security[0].name, "security.protocol");
  EXPECT_EQ(secured.security[1].name, "sasl.password");
  // One non-text address in the broker list makes from_json throw.
  EXPECT_THROW(
      LiteKafkaConfig::from_json(
          {{"consumer_topic", "in"}, {"producer_topic", "out"}, {"bootstrap_servers", {"a:1", 2}}}),
      odp::TypeError);
}
