// The registrations of the ingest pipeline builder, and its failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_rpc.hpp"
#include "support/temp_dir.hpp"
#include "video_ingest/video_ingest.hpp"

namespace odp = orvane_data_processing;
namespace ingest = orvane_data_processing::video_ingest;
using odp::Json;
using odp::testing::backend_ok;
using odp::testing::LogCapture;
using odp::testing::ScriptedRpc;
using odp::testing::TempDir;
using testing::ElementsAre;

namespace {

// These steps touch no network or media. No annotation files are found, and the download and
// property steps pass each batch through unchanged.
ingest::VideoIngestSteps fake_steps() {
  ingest::VideoIngestSteps steps;
  steps.get_annotation_files = [](odp::platform::RpcClient&, const std::string&,
                                  const std::string&) { return std::vector<std::string>{}; };
  steps.batch_download_samples = [](Json batch, const ingest::VideoIngestArgs&) { return batch; };
  steps.batch_calculate_sample_properties = [](Json batch, const std::function<Json(Json)>&) {
    return batch;
  };
  return steps;
}

// The scripted backend answers only the unprocessed-partition query, with the given partition
// numbers wrapped in a success reply.
std::shared_ptr<ScriptedRpc> backend(const Json& partitions) {
  auto rpc = std::make_shared<ScriptedRpc>();
  rpc->answer("GET", "/v2/dataset/partition/unprocessed",
              backend_ok(Json{{"partitions", partitions}}));
  return rpc;
}

// Producers follow the backend's order 3, 1, 7 without sorting. The four stages keep their order,
// with five threads each except ten for the update stage, which alone is marked last.
TEST(VideoIngestPipeline, RegistersOneProducerPerPartitionAndTheFourStages) {
  TempDir dir;
  LogCapture logs;
  auto rpc = backend(Json::array({3, 1, 7}));
  const auto pipeline = ingest::get_mscoco_video_ingest_processing_pipeline(
      {rpc, "ds", "v2.0", "act", "", "", "", dir.path()}, fake_steps());
  EXPECT_THAT(pipeline->producer_partition_nums(), ElementsAre(3, 1, 7));
  struct Stage {
    std::string name;
    std::size_t threads;
    bool last;
  };
  const Stage expected[] = {{"Add Dataset Items Details", 5, false},
                            {"Download Videos", 5, false},
                            {"Calculate Video Properties", 5, false},
                            {"Update Dataset Items", 10, true}};
  ASSERT_EQ(pipeline->stages().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pipeline->stages()[i].name, expected[i].name);
    EXPECT_EQ(pipeline->stages()[i].num_threads, expected[i].threads);
    EXPECT_EQ(pipeline->stages()[i].is_last_stage, expected[i].last);
  }
  // The temporary folder tmp is made under the given base path and logged by its absolute path.
  const std::string tmp = std::filesystem::absolute(dir.file("tmp")).string();
  EXPECT_TRUE(std::filesystem::is_directory(tmp));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Created temporary folder at " + tmp));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Found 3 unprocessed partitions"));
}

// With no partitions, the pipeline is still built with its four stages. Running it to the end
// sends exactly one partition status report, carrying the version, the action record id and
// detection as the annotation type.
TEST(VideoIngestPipeline, NoPartitionsStillRunsToThePartitionReport) {
  TempDir dir;
  LogCapture logs;
  auto rpc = backend(Json::array());
  const auto pipeline = ingest::get_mscoco_video_ingest_processing_pipeline(
      {rpc, "ds", "v2.0", "act", "", "", "", dir.path()}, fake_steps());
  EXPECT_TRUE(pipeline->producer_partition_nums().empty());
  EXPECT_EQ(pipeline->stages().size(), 4u);
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Found 0 unprocessed partitions"));
  pipeline->start();
  pipeline->wait_to_finish_processing_and_stop();
  const auto reports = rpc->calls_to("POST", "/v2/dataset/partition/status");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].payload["version"], "v2.0");
  EXPECT_EQ(reports[0].payload["actionRecordId"], "act");
  EXPECT_EQ(reports[0].payload["annotationType"], "detection");
}

// A step that throws while the pipeline is set up is logged, and the same ValueError reaches the
// caller. The logged message keeps its text but not the secret in the URL's query.
TEST(VideoIngestPipeline, AFailingStepIsLoggedAndRaisedAgain) {
  TempDir dir;
  LogCapture logs;
  ingest::VideoIngestSteps steps = fake_steps();
  steps.get_annotation_files = [](odp::platform::RpcClient&, const std::string&,
                                  const std::string&) -> std::vector<std::string> {
    throw odp::ValueError("no annotations at https://store.example/a.zip?sig=secret");
  };
  auto rpc = backend(Json::array({1}));
  EXPECT_THROW(ingest::get_mscoco_video_ingest_processing_pipeline(
                   {rpc, "ds", "v", "act", "", "", "", dir.path()}, steps),
               odp::ValueError);
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Error setting up pipeline: no annotations at"));
  EXPECT_FALSE(logs.contains("secret"));
}

}  // namespace
