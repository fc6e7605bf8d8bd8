// `orvane-job run-chain`: one chain from a file over the deployment's Kafka
// (here the local platform's mock), and a user's interrupt of a running
// chain.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <string>

#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "support/child_process.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::platform::AddressAnswer;

namespace {

// The chain runner reads its settings from the environment of the test.
class RunChain : public ::testing::Test {
 protected:
  // Three v1.0 items with empty annotation lists are enough for flip chains. The job gets the mock
  // broker and the store domain through the environment set below.
  void SetUp() override {
    Json sources = Json::array();
    for (int n = 1; n <= 3; ++n) {
      const std::string id = "s" + std::to_string(n);
      sources.push_back(Json{
          {"_id", id},
          {"_idDataset", "ds1"},
          {"filename", id + ".jpg"},
          {"fileLocation",
           platform_.put_object("ds1/" + id + ".jpg", odp::testing::make_test_jpeg(32, 24, n))},
          {"versionInfo",
           Json::array({Json{
               {"version", "v1.0"}, {"itemSetType", "train"}, {"annotation", Json::array()}}})}});
    }
    platform_.write_items("ds1", "v1.0", sources);
    ::setenv("ORVANE_KAFKA_BROKERS", platform_.kafka().bootstrap().c_str(), 1);
    ::setenv("ORVANE_S3_DOMAIN", "127.0.0.1", 1);
    ::setenv("ORVANE_AUGMENT_STALL_SECONDS", "60", 1);
  }
  // The variables are unset again so that they do not leak into later tests in the same process.
  void TearDown() override {
    for (const char* name :
         {"ORVANE_KAFKA_BROKERS", "ORVANE_S3_DOMAIN", "ORVANE_AUGMENT_STALL_SECONDS"}) {
      ::unsetenv(name);
    }
  }

  // The chain is written in the converted form (TotalNewImages, augmentationPool) that run-chain
  // reads. Each call overwrites the same chain.json.
  std::string chain_file(int target) {
    const std::string path = folder_.file("chain.json");
    odp::testing::write_file(
        path, odp::dump_json(Json{{"TotalNewImages", target},
                                  {"augmentationId", "aug1"},
                                  {"dataset_id", "ds1"},
                                  {"augmentationPool", Json::parse(R"([{"flip": {}}])")}}));
    return path;
  }

  odp::testing::LocalPlatformFixture platform_;
  odp::testing::TempDir folder_;
};

TEST_F(RunChain, RunsTheChainFileToItsTarget) {
  odp::testing::ChildProcess job(ODP_JOB_APP, {"run-chain", "--chain", chain_file(2)});
  // Up to 60 s is allowed for the process to exit with code 0 after producing two images.
  ASSERT_EQ(job.wait_for_exit(std::chrono::seconds(60)), 0);
  bool completed = false;
  for (const std::string& line : job.lines()) {
    // Success is judged from the job's own completion line, found anywhere in its output.
    completed =
        completed || line.find("Pipeline execution completed successfully") != std::string::npos;
  }
  EXPECT_TRUE(completed);
}

TEST_F(RunChain, AnInterruptStopsTheRunningChain) {
  // No address ever comes, so the chain would wait until its stall limit.
  platform_.kafka().script_address_answers(std::vector<AddressAnswer>(500, AddressAnswer::lost));
  odp::testing::ChildProcess job(ODP_JOB_APP, {"run-chain", "--chain", chain_file(3)});
  // Waiting for the start line makes sure the SIGINT reaches a running chain and not the startup
  // code.
  ASSERT_TRUE(job.wait_for_line("Starting pipeline execution..."));
  job.send_signal(SIGINT);
  EXPECT_TRUE(job.wait_for_line("Pipeline execution interrupted by user"));
  // A user interrupt is expected to end the process with exit code 0, not a failure code.
  EXPECT_EQ(job.wait_for_exit(), 0);
}

}  // namespace
