// The dynamic augmentation job run through `orvane-job augment-dynamic`
// against the local platform and its Kafka mock: what is published, the one
// completion call, and a truthful closing status.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/process.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
using odp::Json;

namespace {

// The flip check further down is built on kWidth: a box at x 4 with width 10 is expected at 64 - 4
// - 10 = 50 after mirroring.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Each test runs the real job binary against a fresh local platform that holds five v1.0 items of
// dataset ds1, each with one box.
class AugmentDynamicRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 1; n <= 5; ++n) {
      const std::string id = "s" + std::to_string(n);
      const std::string url = platform_.put_object(
          "ds1/" + id + ".jpg", odp::testing::make_test_jpeg(kWidth, kHeight, n));
      // The source keys are inserted in this order, and the first test checks that published items
      // keep exactly these seven keys first. The box {4, 6, 10, 12} is what the flip check
      // mirrors.
      sources_.push_back(Json{
          {"_id", id},
          {"_idDataset", "ds1"},
          {"filename", id + ".jpg"},
          {"fileLocation", url},
          {"height", kHeight},
          {"width", kWidth},
          {"versionInfo",
           Json::array({Json{{"version", "v1.0"},
                             {"itemSetType", "train"},
                             {"annotation", Json::array({Json{{"id", id + "-a0"},
                                                              {"bbox", {4, 6, 10, 12}}}})}}})}});
    }
    // Stored as version v1.0, the version run() passes as source_version.
    platform_.write_items("ds1", "v1.0", sources_);
  }

  Json kafka_config() {
    // The broker address points at the platform's Kafka mock. The topic names are passed as they
    // stand.
    return Json{{"bootstrap_servers", platform_.kafka().bootstrap()},
                {"dataset_request_topic", "augmentation_dataset_item_request"},
                {"dataset_response_topic", "augmentation_dataset_item_response"},
                {"upload_url_request_topic", "augmentation_PreSignedURL_request"},
                {"upload_url_response_topic", "augmentation_PreSignedURL_response"},
                {"new_items_topic", "update_augmented_dataset_items"}};
  }

  odp::testing::ProcessResult run(const Json& chains, const Json& kafka) {
    // augmentationID is given in the ObjectID("...") wrapper, while the assertions expect the bare
    // "aug1" in items and in the completion path.
    Json params = Json{
        {"source_version", "v1.0"},
        {"target_version", "v1.1"},
        {"augmentation_dict",
         {{"dataset_id", "ds1"}, {"augmentationID", "ObjectID(\"aug1\")"}, {"augChains", chains}}}};
    // A null argument leaves kafka_config out of jobParams entirely, which is the case the second
    // test covers.
    if (!kafka.is_null()) params["kafka_config"] = kafka;
    platform_.write_action("act1", Json{{"action", "data_augmentation"},
                                        {"serviceName", "augmentation"},
                                        {"actionDetails", {{"_idDataset", "ds1"}}},
                                        {"jobParams", params}});
    // The action has to be written before the process starts, because the job is only told the id
    // act1. run_process hands back the exit code and output once the process has ended.
    return odp::testing::run_process({ODP_JOB_APP, "augment-dynamic", "--action-id", "act1"},
                                     {{"ORVANE_BACKEND_URL", platform_.base_url()},
                                      {"ORVANE_S3_DOMAIN", "127.0.0.1"},
                                      {"ORVANE_AUGMENT_STALL_SECONDS", "30"}});
  }

  // What the recorder took from the new-items topic, once `expected` items
  // are there (or a deadline passed) and nothing more came for a moment.
  std::vector<Json> published(std::size_t expected) {
    // Polls every 50 ms for up to 20 s until at least `expected` items have been recorded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (platform_.published_items().size() < expected &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The extra 300 ms pause lets late surplus items arrive, so an over-publish shows up in the
    // callers' size checks instead of being cut off.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return platform_.published_items();
  }

  std::vector<std::string> completion_paths() const {
    std::vector<std::string> paths;
    for (const Json& request : platform_.requests()) {
      const std::string path = request["path"];
      // rfind with position 0 is a starts-with test, so only completion calls are collected,
      // whatever id follows the prefix.
      if (path.rfind("/v1/dataset_item/complete/", 0) == 0) paths.push_back(path);
    }
    return paths;
  }

  std::vector<std::string> status_codes() const {
    std::vector<std::string> codes;
    // Collects the stepCode of each status update in the order it was recorded.
    for (const Json& update : platform_.status_updates()) codes.push_back(update["stepCode"]);
    return codes;
  }

  static Json flip_chain(int target) {
    // A chain made of a single flip operation that asks for `target` new images.
    return Json{{"NumImagesToGenerate", target},
                {"Operations", Json::array({Json{{"Name", "flip"}}})}};
  }

  odp::testing::LocalPlatformFixture platform_;
  std::vector<Json> sources_;
};

TEST_F(AugmentDynamicRun, PublishesExactlyTheTargetAndCompletesOnce) {
  // Asks for three images from five sources, so the job has to stop at the target and not publish
  // one per source.
  const auto result = run(Json::array({flip_chain(3)}), kafka_config());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto items = published(3);
  ASSERT_EQ(items.size(), 3u);
  for (const Json& item : items) {
    // The source's keys keep their order; the new ones follow.
    std::vector<std::string> keys;
    // Keys come back in insertion order, so this reads the published item's real key order.
    for (const auto& [key, value] : item.items()) keys.push_back(key);
    ASSERT_GE(keys.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 7),
              (std::vector<std::string>{"_id", "_idDataset", "filename", "fileLocation", "height",
                                        "width", "versionInfo"}));
    EXPECT_EQ(item["_idAugmentation"], "aug1");
    const Json& entry = item["versionInfo"][0];
    EXPECT_EQ(entry["version"], "v1.1");
    const Json& box = entry["annotation"][0]["bbox"];
    // A horizontal flip only moves x: 64 - 4 - 10 = 50. The y value, width and height stay 6, 10
    // and 12.
    EXPECT_DOUBLE_EQ(box[0].get<double>(), kWidth - 4 - 10);
    EXPECT_DOUBLE_EQ(box[1].get<double>(), 6);
    EXPECT_DOUBLE_EQ(box[2].get<double>(), 10);
    EXPECT_DOUBLE_EQ(box[3].get<double>(), 12);
  }
  // Exactly one completion call is expected, carrying the unwrapped id.
  EXPECT_EQ(completion_paths(), (std::vector<std::string>{"/v1/dataset_item/complete/aug1"}));
  EXPECT_EQ(status_codes(), (std::vector<std::string>{"DCKR_PROC", "SUCCESS"}));
  // No status update may carry the job parameters back to the platform.
  for (const Json& update : platform_.status_updates()) EXPECT_FALSE(update.contains("jobParams"));
}

TEST_F(AugmentDynamicRun, WithoutKafkaSettingsTheCompletionIsStillCalledThenFailed) {
  // Without Kafka settings nothing can be published, yet the completion call still has to happen
  // before the job reports FAILED with exit code 1.
  const auto result = run(Json::array({flip_chain(3)}), nullptr);
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_EQ(completion_paths(), (std::vector<std::string>{"/v1/dataset_item/complete/aug1"}));
  ASSERT_EQ(status_codes(), (std::vector<std::string>{"DCKR_PROC", "FAILED"}));
  const std::string description = platform_.status_updates().back()["statusDescription"];
  EXPECT_NE(description.find("chain 1: 0 of 3 published"), std::string::npos) << description;
  EXPECT_NE(result.err.find("Error setting up dynamic augmentation pipeline"), std::string::npos);
}

TEST_F(AugmentDynamicRun, ASecondChainTheParserRefusesFailsTheJobAfterTheFirstRan) {
  // A Params value that is a number and not an object is what the parser refuses in the second
  // chain.
  const Json broken = Json{{"NumImagesToGenerate", 2},
                           {"Operations", Json::array({Json{{"Name", "flip"}, {"Params", 5}}})}};
  const auto result = run(Json::array({flip_chain(3), broken}), kafka_config());
  EXPECT_EQ(result.exit_code, 1) << result.err;
  // The first chain's three images stay published even though the job as a whole fails afterwards.
  EXPECT_EQ(published(3).size(), 3u);
  EXPECT_EQ(completion_paths(), (std::vector<std::string>{"/v1/dataset_item/complete/aug1"}));
  ASSERT_EQ(status_codes(), (std::vector<std::string>{"DCKR_PROC", "FAILED"}));
  const std::string description = platform_.status_updates().back()["statusDescription"];
  // The status description gives a per-chain tally, so the first chain's success stays visible
  // next to the second chain's refusal.
  EXPECT_NE(description.find("chain 1: 3 of 3 published; chain 2: 0 of 2 published ("),
            std::string::npos)
      << description;
}

TEST(OrvaneJobHelp, ListsTheAugmentationJobs) {
  const auto result = odp::testing::run_process({ODP_JOB_APP, "--help"});
  EXPECT_EQ(result.exit_code, 0);
  for (const char* job : {"augment", "augment-dynamic", "run-chain"}) {
    // Each job is expected at the start of a help line, indented by two spaces and followed by a
    // space, so a name that only appears inside another word does not match.
    EXPECT_NE(result.out.find("\n  " + std::string(job) + " "), std::string::npos) << job << "\n"
                                                                                   << result.out;
  }
}

}  // namespace
