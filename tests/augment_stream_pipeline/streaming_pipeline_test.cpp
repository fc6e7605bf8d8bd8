// The streaming pipeline end to end on the Kafka mock and the local
// platform: what it uploads and publishes, and how it copes with bad
// sources, refused uploads, stray and lost answers, exhausted selections
// and paging.

#include "augment_stream/streaming_pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <iostream>
#include <opencv2/imgcodecs.hpp>
#include <regex>
#include <set>
#include <thread>

#include "augment_stream/stream_settings.hpp"
#include "platform/local_platform/local_kafka.hpp"
#include "stream_rig.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::augment_stream::create_probability_based_augmentation_pipeline;
using odp::augment_stream::DynamicPipelineConfig;
using odp::platform::AddressAnswer;
using odp::testing::StreamOutcome;
using odp::testing::StreamRig;
using spdlog::level::level_enum;

namespace {

std::vector<std::string> keys_of(const Json& record) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  return keys;
}

std::set<std::string> sources_of(const std::vector<Json>& published) {
  std::set<std::string> ids;
  for (const Json& item : published) ids.insert(item["_idAugmentedFrom"].get<std::string>());
  return ids;
}

const Json* annotation_with_id(const Json& annotations, const std::string& id) {
  for (const Json& annotation : annotations) {
    if (annotation["id"] == id) return &annotation;
  }
  return nullptr;
}

// How many draws of a source were queued after the first log line holding
// `failure` (all of them when there is none).
std::size_t draws_after(StreamRig& rig, const std::string& failure, const std::string& source) {
  const std::vector<std::string> lines = rig.logs().lines();
  auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& text) {
    return text.find(failure) != std::string::npos;
  });
  if (line == lines.end()) line = lines.begin();
  return static_cast<std::size_t>(std::count(line, lines.end(), "debug: Queued item " + source));
}

// Four sources of 64 × 48; s2's first box has no width.
void add_four_sources(StreamRig& rig) {
  rig.add_source("s1", 64, 48, Json::array({{4, 4, 20, 10}, {30, 20, 10, 10}}));
  rig.add_source("s2", 64, 48, Json::array({{5, 5, 0, 10}, {10, 10, 12, 8}, {40, 30, 6, 6}}));
  rig.add_source("s3", 64, 48, Json::array({{1, 1, 8, 8}}));
  rig.add_source("s4", 64, 48, Json::array());
}

}  // namespace

TEST(StreamingPipelineBuilder, ABadKafkaRecordGivesNoPipelineAndNamesTheKey) {
  StreamRig rig;
  const Json good = rig.kafka_config();
  auto without = [&](const char* key) {
    Json config = good;
    config.erase(key);
    return config;
  };
  Json listed = good;
  listed["bootstrap_servers"] = Json::array({good["bootstrap_servers"]});
  const std::vector<std::pair<Json, std::string>> cases{
      {without("dataset_request_topic"), "'dataset_request_topic'"},
      {without("new_items_topic"), "'new_items_topic'"},
      {Json::object(), "'dataset_request_topic'"},
      {listed, "bootstrap_servers must be one host:port text, not a list"},
      {without("bootstrap_servers"), "bootstrap_servers must be one host:port text, not None"},
  };
  DynamicPipelineConfig config;
  config.total_new_images = 1;
  for (const auto& [kafka_config, named] : cases) {
    rig.logs().clear();
    EXPECT_EQ(create_probability_based_augmentation_pipeline(config, kafka_config), nullptr);
    const auto errors = rig.logs().messages(level_enum::err);
    ASSERT_EQ(errors.size(), 1u) << kafka_config.dump();
    EXPECT_EQ(errors[0], "Error setting up dynamic augmentation pipeline: " + named);
  }
  // A good record builds, and nothing runs until it is started.
  EXPECT_NE(create_probability_based_augmentation_pipeline(config, good), nullptr);
}

TEST(StreamingPipeline, PublishesExactlyTheTargetWithBoxesOnTheirOwnAnnotations) {
  StreamRig rig;
  add_four_sources(rig);
  const StreamOutcome outcome =
      rig.run(5, R"([{"blur": {}}, {"fog": {}}, {"codec_artifacts": {}}])");
  ASSERT_TRUE(outcome.built);
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.error, "");

  // Exactly five uploads, each a JPEG at the source size.
  ASSERT_EQ(outcome.uploads.size(), 5u);
  std::set<std::string> stored;
  for (const Json& upload : outcome.uploads) {
    const std::string path = upload["path"].get<std::string>();
    EXPECT_TRUE(std::regex_match(path, std::regex("augmented/[0-9]+\\.jpg"))) << path;
    const auto bytes = rig.platform().read_object(path);
    ASSERT_TRUE(bytes);
    const cv::Mat image =
        cv::imdecode(std::vector<uchar>(bytes->begin(), bytes->end()), cv::IMREAD_COLOR);
    EXPECT_EQ(image.size(), cv::Size(64, 48)) << path;
    stored.insert(path);
  }

  // Exactly five messages, in the record's key order.
  ASSERT_EQ(outcome.published.size(), 5u);
  const std::vector<std::string> keys{"_id",
                                      "_idDataset",
                                      "filename",
                                      "fileLocation",
                                      "height",
                                      "width",
                                      "area",
                                      "versionInfo",
                                      "fileSize",
                                      "Status",
                                      "augmentationApplied",
                                      "_idAugmentedFrom",
                                      "_idAugmentation"};
  for (const Json& item : outcome.published) {
    SCOPED_TRACE(item.dump());
    EXPECT_EQ(keys_of(item), keys);
    const std::string from = item["_idAugmentedFrom"].get<std::string>();
    const Json& source = rig.source(from);
    EXPECT_EQ(item["_id"], "");
    EXPECT_EQ(item["filename"], "aug_" + from + ".jpg");
    EXPECT_EQ(stored.count(item["fileLocation"].get<std::string>()), 1u);
    EXPECT_EQ(item["Status"], "completed");
    EXPECT_EQ(item["_idAugmentation"], StreamRig::kAugmentation);
    EXPECT_EQ(item["height"], 48);
    EXPECT_EQ(item["width"], 64);
    EXPECT_EQ(item["area"], 3072.0);
    EXPECT_EQ(item["fileSize"], 0);
    EXPECT_FALSE(item["augmentationApplied"].empty());
    ASSERT_EQ(item["versionInfo"].size(), 1u);  // the other version is left out
    const Json& entry = item["versionInfo"][0];
    EXPECT_EQ(entry["version"], "v1.1");
    EXPECT_EQ(entry["itemSetType"], "train");
    // None of the three strategies moves boxes: each annotation keeps its
    // own box, and the zero-width one is gone.
    const Json& source_annotations = source["versionInfo"][0]["annotation"];
    std::size_t kept = 0;
    for (const Json& annotation : source_annotations) {
      const Json* out = annotation_with_id(entry["annotation"], annotation["id"]);
      if (annotation["bbox"][2] == 0) {
        EXPECT_EQ(out, nullptr);
        continue;
      }
      ASSERT_NE(out, nullptr) << annotation.dump();
      EXPECT_EQ((*out)["category"], annotation["category"]);
      for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ((*out)["bbox"][k].get<double>(), annotation["bbox"][k].get<double>());
      }
      ++kept;
    }
    EXPECT_EQ(entry["annotation"].size(), kept);
  }
  EXPECT_EQ(rig.logs().count(level_enum::info, "TARGET REACHED!"), 1u);
  // The item that reached the target, and any behind it, give the final block.
  EXPECT_GE(rig.logs().count(level_enum::info, "=== Final Augmentation Statistics ==="), 1u);
  EXPECT_EQ(outcome.results, 5u);
  EXPECT_EQ(rig.platform().published_items().size(), 5u);
  for (const std::string& line : rig.logs().lines()) {
    EXPECT_EQ(line.find("X-Signature"), std::string::npos) << line;  // no signed query
  }
}

TEST(StreamingPipeline, ARunningPipelineCanBeDestroyedWhileItsStagesWaitForAddresses) {
  StreamRig rig;
  add_four_sources(rig);
  rig.platform().kafka().script_address_answers(
      std::vector<AddressAnswer>(200, AddressAnswer::lost));
  DynamicPipelineConfig config = odp::augment_stream::parse_dynamic_pipeline_config(
      Json{{"TotalNewImages", 20},
           {"augmentationId", "a"},
           {"dataset_id", StreamRig::kDataset},
           {"augmentationPool", Json::parse(R"([{"blur": {}}])")}});
  auto pipeline = create_probability_based_augmentation_pipeline(config, rig.kafka_config());
  ASSERT_NE(pipeline, nullptr);
  pipeline->start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!rig.logs().contains(level_enum::debug, "Requested upload URL for dataset") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto destroyed = std::async(std::launch::async, [&] { pipeline.reset(); });
  EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST(StreamingPipeline, Variants) {
  struct Variant {
    std::string name;
    std::function<void(StreamRig&)> arrange;
    std::int64_t target;
    std::string pool;
    std::int64_t page_size;
    std::function<void(StreamRig&, const StreamOutcome&)> check;
    const char* stall_seconds = nullptr;  // the default when null
  };
  const std::string pool = R"([{"blur": {}}, {"fog": {}}, {"codec_artifacts": {}}])";
  const std::vector<Variant> variants{
      {"a missing and an HTML source",
       [](StreamRig& rig) {
         rig.add_source("s1", 64, 48, Json::array({{4, 4, 20, 10}}));
         rig.add_source("s2", 64, 48, Json::array());
         rig.add_source_at("gone", rig.platform().object_url("sources/gone.jpg"));
         rig.add_source_at("page", rig.platform().put_object("sources/page.html", "<html/>"));
       },
       // Two good sources offer 14 combinations; the target leaves room for
       // the draws that fail on the bad ones.
       8, pool, 100,
       [](StreamRig& rig, const StreamOutcome& outcome) {
         EXPECT_EQ(outcome.error, "");
         EXPECT_EQ(outcome.published.size(), 8u);
         EXPECT_EQ(sources_of(outcome.published), (std::set<std::string>{"s1", "s2"}));
         // Each bad source, once drawn, fails with its own line and is
         // drawn no more: at most the one draw the producer was making
         // follows (draws already in the stages may fail the same way).
         if (rig.logs().contains(level_enum::debug, "Queued item page")) {
           EXPECT_TRUE(
               rig.logs().contains(level_enum::err, "Failed to decode image for item page"));
         }
         if (rig.logs().contains(level_enum::debug, "Queued item gone")) {
           EXPECT_TRUE(rig.logs().contains(level_enum::err, "Error downloading image: GET "));
           EXPECT_TRUE(rig.logs().contains(level_enum::err, "returned HTTP 404"));
         }
         EXPECT_LE(draws_after(rig, "Failed to decode image for item page", "page"), 1u);
         EXPECT_LE(draws_after(rig, "returned HTTP 404", "gone"), 1u);
       }},
      {"an upload refused once",
       [](StreamRig& rig) {
         add_four_sources(rig);
         rig.platform().set_faults({{"PUT /objects/augmented/1.jpg", {403}}});
       },
       5, pool, 100,
       [](StreamRig& rig, const StreamOutcome& outcome) {
         EXPECT_EQ(outcome.error, "");
         EXPECT_EQ(outcome.published.size(), 5u);
         EXPECT_EQ(outcome.uploads.size(), 5u);
         for (const Json& item : outcome.published)
           EXPECT_NE(item["fileLocation"], "augmented/1.jpg");
         EXPECT_TRUE(rig.logs().contains(level_enum::err, ". Status: 403"));
         EXPECT_EQ(rig.logs().count(level_enum::info, "TARGET REACHED!"), 1u);
       }},
      {"an answer for another augmentation",
       [](StreamRig& rig) {
         add_four_sources(rig);
         rig.platform().kafka().script_address_answers({AddressAnswer::foreign});
       },
       5, pool, 100,
       [](StreamRig& rig, const StreamOutcome& outcome) {
         EXPECT_EQ(outcome.error, "");
         EXPECT_EQ(outcome.published.size(), 5u);
         for (const Json& upload : outcome.uploads) {
           EXPECT_EQ(upload["path"].get<std::string>().rfind("augmented/", 0), 0u);
         }
         EXPECT_TRUE(
             rig.logs().contains(level_enum::debug, "Skipping response for augmentation ID"));
       }},
      {"a lost address answer",
       [](StreamRig& rig) {
         add_four_sources(rig);
         rig.platform().kafka().script_address_answers(
             {AddressAnswer::normal, AddressAnswer::lost});
       },
       5, pool, 100,
       [](StreamRig&, const StreamOutcome& outcome) {
         EXPECT_EQ(outcome.error, "");
         EXPECT_EQ(outcome.published.size(), 5u);
       }},
      {"a one-step pool that cannot repeat", [](StreamRig& rig) { add_four_sources(rig); }, 6,
       R"([{"blur": {}}])", 100,
       [](StreamRig& rig, const StreamOutcome& outcome) {
         EXPECT_EQ(outcome.published.size(), 4u);
         EXPECT_EQ(sources_of(outcome.published), (std::set<std::string>{"s1", "s2", "s3", "s4"}));
         EXPECT_NE(outcome.error.find("No augmentation can be selected for any of the 4 source "
                                      "images any more; 4 of 6 images published"),
                   std::string::npos)
             << outcome.error;
         // It ends instead of drawing on.
         EXPECT_LT(rig.logs().count(level_enum::debug, "No valid augmentations for item"), 60u);
       }},
      {"a flip dropping a box",
       [](StreamRig& rig) {
         // The second box lies outside the picture: flipped, nothing of it is left.
         rig.add_source("s1", 64, 48, Json::array({{4, 6, 20, 10}, {70, 10, 6, 6}}));
       },
       2, R"([{"flip": {}}])", 100,
       [](StreamRig&, const StreamOutcome& outcome) {
         EXPECT_EQ(outcome.error, "");
         ASSERT_EQ(outcome.published.size(), 2u);
         for (const Json& item : outcome.published) {
           const Json& annotations = item["versionInfo"][0]["annotation"];
           ASSERT_EQ(annotations.size(), 1u) << item.dump();
           EXPECT_EQ(annotations[0]["id"], "s1-a0");
           EXPECT_DOUBLE_EQ(annotations[0]["bbox"][0].get<double>(), 64 - 4 - 20);
           EXPECT_DOUBLE_EQ(annotations[0]["bbox"][1].get<double>(), 6);
         }
       }},
      {"no address ever comes",
       [](StreamRig& rig) {
         add_four_sources(rig);
         rig.platform().kafka().script_address_answers(
             std::vector<AddressAnswer>(200, AddressAnswer::lost));
       },
       5, pool, 100,
       [](StreamRig& rig, const StreamOutcome& outcome) {
         EXPECT_EQ(outcome.error,
                   "No new image was published for 2 seconds; 0 of 5 images published");
         EXPECT_TRUE(outcome.published.empty());
         // The address getters gave up once the producer ended. On a slow
         // machine the stall may come before any draw got that far.
         if (rig.logs().contains(level_enum::debug, "Requested upload URL for dataset")) {
           EXPECT_TRUE(rig.logs().contains(level_enum::err, "Failed to get upload URL for item"));
         }
       },
       "2"},
      {"six sources on three pages of two",
       [](StreamRig& rig) {
         for (int n = 1; n <= 6; ++n) {
           rig.add_source("s" + std::to_string(n), 32, 24, Json::array({{2, 2, 8, 8}}));
         }
       },
       // One image per source at most: all six must be drawn.
       6, R"([{"blur": {}}])", 2,
       [](StreamRig& rig, const StreamOutcome& outcome) {
         EXPECT_EQ(outcome.error, "");
         EXPECT_EQ(sources_of(outcome.published),
                   (std::set<std::string>{"s1", "s2", "s3", "s4", "s5", "s6"}));
         EXPECT_TRUE(rig.logs().contains(level_enum::debug, "Received page 2 with 2 items"));
       }},
  };
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.name);
    odp::testing::ScopedSetting stall(odp::augment_stream::kStallSecondsSetting,
                                      variant.stall_seconds);
    StreamRig rig;
    variant.arrange(rig);
    const StreamOutcome outcome = rig.run(variant.target, variant.pool, variant.page_size);
    ASSERT_TRUE(outcome.built);
    ASSERT_TRUE(outcome.finished);
    variant.check(rig, outcome);
    if (::testing::Test::HasFailure()) {
      for (const auto& line : rig.logs().lines()) {
        if (line.rfind("debug", 0) != 0) std::cerr << line << "\n";
      }
      return;
    }
  }
}
