// The dynamic job's chain conversion, fixed Kafka settings, sample chain and
// the runners' failure lines.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "augment_runner/augment_runner.hpp"
#include "augment_stream/pipeline_config.hpp"
#include "core/errors.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_runner;

namespace {

TEST(CleanAugmentationId, UnwrapsOnlyTheExactWrapper) {
  // Only a value with the exact, case-sensitive prefix ObjectID(" and the suffix ") is unwrapped.
  // Partial wrappers, other casing, numbers and null come back unchanged.
  const std::pair<Json, Json> cases[] = {
      {"ObjectID(\"65a1f0c2\")", "65a1f0c2"},
      {"65a1f0c2", "65a1f0c2"},
      {"ObjectID(\")", ""},  // eleven characters: the quote is shared
      {"ObjectID(\"\")", ""},
      {"objectid(\"65a1\")", "objectid(\"65a1\")"},
      {"ObjectID(\"65a1", "ObjectID(\"65a1"},
      {42, 42},
      {nullptr, nullptr},
  };
  for (const auto& [input, expected] : cases) {
    // The input is dumped so a failing case can be told apart from the others.
    EXPECT_EQ(clean_augmentation_id(input), expected) << input.dump();
  }
}

TEST(TransformAugmentationData, OneRecordPerChainWithTheSharedIds) {
  // The id on the second chain is the top-level one, a1. The per-chain "augmentationID": "ignored"
  // is not used.
  const Json input = Json::parse(R"js({
      "dataset_id": "ds1", "augmentationID": "ObjectID(\"a1\")",
      "augChains": [
        {"NumImagesToGenerate": 3, "augmentationID": "ignored",
         "Operations": [{"Name": "flip"}, {"Name": "blur", "Params": {"blur_limit": 5, "prob": 0.5}},
                        {"Name": "Unknown_Name", "Params": {}}]},
        {"NumImagesToGenerate": "7"}
      ]})js");
  // Keeping a copy lets the test show that the conversion leaves its argument unchanged.
  const Json before = input;
  const Json chains = transform_augmentation_data(input);
  EXPECT_EQ(input, before);
  ASSERT_EQ(chains.size(), 2u);
  // The comparison goes through dump(), so it checks key order too. NumImagesToGenerate becomes
  // TotalNewImages, the minimum per image is 1, the maximum is the operation count (3), and each
  // operation becomes a {Name: Params} entry, with {} when Params is absent.
  EXPECT_EQ(chains[0].dump(),
            Json::parse(R"({"TotalNewImages": 3, "augmentationId": "a1", "dataset_id": "ds1",
                            "minAugmentationsPerImage": 1, "maxAugmentationsPerImage": 3,
                            "augmentationPool": [{"flip": {}}, {"blur": {"blur_limit": 5, "prob": 0.5}},
                                                 {"Unknown_Name": {}}]})")
                .dump());
  // The count is passed on as given: the string "7" stays a string. With no Operations, the pool
  // is empty and the maximum is 0.
  EXPECT_EQ(chains[1]["TotalNewImages"], "7");
  EXPECT_EQ(chains[1]["augmentationId"], "a1");
  EXPECT_EQ(chains[1]["augmentationPool"], Json::array());
  EXPECT_EQ(chains[1]["maxAugmentationsPerImage"], 0);
}

TEST(TransformAugmentationData, DefaultsAndRefusals) {
  // A missing or empty augChains yields no chains. A chain with no fields gets augmentationId
  // "unknown", dataset_id "" and TotalNewImages 0.
  EXPECT_EQ(transform_augmentation_data(Json::object()), Json::array());
  EXPECT_EQ(transform_augmentation_data(Json{{"augChains", Json::array()}}), Json::array());
  const Json defaults =
      transform_augmentation_data(Json{{"augChains", Json::array({Json::object()})}});
  EXPECT_EQ(defaults[0]["augmentationId"], "unknown");
  EXPECT_EQ(defaults[0]["dataset_id"], "");
  EXPECT_EQ(defaults[0]["TotalNewImages"], 0);

  // An operation without a Name raises KeyError. A null augChains, null Operations or a chain that
  // is not an object raise TypeError.
  EXPECT_THROW(transform_augmentation_data(
                   Json::parse(R"({"augChains": [{"Operations": [{"Params": {}}]}]})")),
               odp::KeyError);
  EXPECT_THROW(transform_augmentation_data(Json{{"augChains", nullptr}}), odp::TypeError);
  EXPECT_THROW(transform_augmentation_data(Json::parse(R"({"augChains": [{"Operations": null}]})")),
               odp::TypeError);
  EXPECT_THROW(transform_augmentation_data(Json::parse(R"({"augChains": [5]})")), odp::TypeError);
}

TEST(CreateKafkaConfig, NewRecordsWithTheDeploymentBroker) {
  ::setenv("ORVANE_KAFKA_BROKERS", "kafka.internal:9093", 1);
  // The broker comes from ORVANE_KAFKA_BROKERS and falls back to localhost:9092 once it is unset.
  // Each call builds a new object, so changing page_size in `first` does not reach `second`.
  Json first = create_kafka_config();
  const Json second = create_kafka_config();
  ::unsetenv("ORVANE_KAFKA_BROKERS");
  EXPECT_EQ(first["bootstrap_servers"], "kafka.internal:9093");
  EXPECT_EQ(first["page_size"], 5);
  EXPECT_EQ(first["new_items_topic"], "update_augmented_dataset_items");
  first["page_size"] = 1;
  EXPECT_EQ(second["page_size"], 5);
  EXPECT_EQ(create_kafka_config()["bootstrap_servers"], "localhost:9092");
}

TEST(SampleChain, ParsesIntoSixStepsAndIsNewEachTime) {
  // The sample is a fresh object on every call, so editing it does not change what the next call
  // returns.
  Json sample = create_sample_pipeline_config();
  const auto config = odp::augment_stream::parse_dynamic_pipeline_config(sample);
  EXPECT_EQ(config.total_new_images, 15);
  EXPECT_EQ(config.augmentation_id, "aug_123");
  // The sample's dataset id is 24 characters long, and the fifth pool step (index 4) is flip.
  EXPECT_EQ(config.dataset_id.size(), 24u);
  ASSERT_EQ(config.augmentation_pool.size(), 6u);
  EXPECT_EQ(config.augmentation_pool[4].name, "flip");
  sample["TotalNewImages"] = 1;
  EXPECT_EQ(create_sample_pipeline_config()["TotalNewImages"], 15);
}

TEST(CompletionApiConfig, ReadsTheSettingOnlyWhenSet) {
  ::unsetenv("COMPLETION_API_URL");
  // An unset variable gives nullopt, but an empty one is returned as "" and not treated as unset.
  EXPECT_EQ(create_completion_api_config(), std::nullopt);
  ::setenv("COMPLETION_API_URL", "", 1);
  EXPECT_EQ(create_completion_api_config(), "");
  ::setenv("COMPLETION_API_URL", "http://backend/complete", 1);
  EXPECT_EQ(create_completion_api_config(), "http://backend/complete");
  ::unsetenv("COMPLETION_API_URL");
}

TEST(RunWithCustomConfig, ReportsAnUnusableChainFileInTheLog) {
  odp::testing::TempDir folder;
  odp::testing::write_file(folder.file("list.json"), "[1, 2]");
  // Both a missing file and a JSON list that is not a chain object end in exactly one error line.
  // The call returns normally and never reaches pipeline setup.
  for (const std::string& path : {folder.file("missing.json"), folder.file("list.json")}) {
    odp::testing::LogCapture logs;
    run_with_custom_config(path);
    EXPECT_TRUE(logs.contains(spdlog::level::info, "Loading configuration from: " + path));
    EXPECT_EQ(logs.count(spdlog::level::err, "Error running pipeline with custom config: "), 1u);
    EXPECT_FALSE(logs.contains("Setting up dynamic augmentation pipeline"));
  }
}

}  // namespace
