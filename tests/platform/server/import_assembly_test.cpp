/*
 * Checks how the server's import pipeline is assembled from a dataset record, its unprocessed
 * partitions and a caller's plan, and how a run accounts for items. A scripted backend supplies
 * two partitions. The plan drops one item and fails one partition's batch. The test then reads the
 * raised error, the per-stage raise counts, the partition status report and the written items. A
 * refused dataset request during building is logged and rethrown.
 */
#include "platform/server/import_assembly.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "platform/server/builders.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_rpc.hpp"

namespace odp = orvane_data_processing;
namespace server = odp::platform::server;
using odp::Json;
using odp::testing::backend_ok;
using odp::testing::query_value;
using odp::testing::RpcCall;
using odp::testing::ScriptedRpc;

namespace {

// A backend with partitions 1 (12 items "p1-0".."p1-11") and 2 (5 items).
std::shared_ptr<ScriptedRpc> backend() {
  auto rpc = std::make_shared<ScriptedRpc>();
  rpc->answer("GET", "/v2/dataset/ds",
              backend_ok(Json{{"_id", "ds"}, {"annotationPaths", Json::array()}}));
  rpc->answer("GET", "/v2/dataset/partition/unprocessed", backend_ok(Json{{"partitions", {1, 2}}}));
  // Page 0 returns every item of the partition and later pages are empty, while totalCount always
  // gives the full count.
  rpc->on("GET", "/v2/dataset/partition/items", [](const RpcCall& call) {
    const int partition = std::stoi(query_value(call.path, "partitionNumber"));
    const int page = std::stoi(query_value(call.path, "pageNumber"));
    const int count = partition == 1 ? 12 : 5;
    Json items = Json::array();
    if (page == 0) {
      for (int n = 0; n < count; ++n) {
        // Ids take the form p<partition>-<n>; for example p1-10, whose last character is 0.
        items.push_back(Json{{"_id", "p" + std::to_string(partition) + "-" + std::to_string(n)}});
      }
    }
    return backend_ok(Json{{"items", items}, {"totalCount", count}});
  });
  return rpc;
}

server::ImportPlan plan_losing_items() {
  server::ImportPlan plan;
  // Keeps every item but "p1-3"; even numbers are complete.
  plan.stages.push_back(server::ImportStage{
      "Merge", 3,
      [](Json batch) {
        Json entries = Json::array();
        for (Json& item : batch) {
          const std::string id = item["_id"];
          if (id == "p1-3") continue;
          // Parity comes from the last character only, so p1-10 counts as even and p1-11 as odd.
          // Of the eleven kept items of partition 1, those ending in 0, 2, 4, 6, 8 and 10 are
          // complete (6) and the other five are not, matching the report below.
          const bool even = (id.back() - '0') % 2 == 0;
          entries.push_back(Json{{"sample_details", std::move(item)}, {"is_complete", even}});
        }
        return entries;
      },
      true});
  // Partition 2's batch fails here.
  plan.stages.push_back(server::ImportStage{"Check", 2, [](Json batch) {
                                              // Throws only when the batch starts with p2-0, so
                                              // partition 2's five items end up errored while
                                              // partition 1 passes.
                                              if (batch[0]["sample_details"]["_id"] == "p2-0") {
                                                throw odp::ValueError("broken batch");
                                              }
                                              return batch;
                                            }});
  return plan;
}

TEST(ImportAssembly, EveryLostItemIsReportedPerPartitionAndFailsTheRun) {
  odp::testing::LogCapture logs;
  auto rpc = backend();
  // The sentinel is replaced only if the plan callback runs, so the empty list below shows that it
  // ran with no annotation files.
  std::vector<std::string> seen_files = {"not called"};
  auto pipeline = server::build_import_pipeline(
      {rpc, "ds", "v1.0", "act1", "", "", "p1"},
      [&](const server::ServerPipelineArgs& args, const std::vector<std::string>& files) {
        EXPECT_EQ(args.action_record_id, "act1");
        seen_files = files;
        return plan_losing_items();
      });
  // The plan callback has already run during building, before start.
  EXPECT_TRUE(seen_files.empty());
  // One producer per unprocessed partition, in the order the backend listed them.
  EXPECT_EQ(pipeline->producer_count(), 2u);
  EXPECT_EQ(pipeline->producer_partition_nums(), (std::vector<std::optional<int>>{1, 2}));
  // The builder appends an update stage after the plan's two stages.
  ASSERT_EQ(pipeline->stages().size(), 3u);
  EXPECT_EQ(pipeline->stages().back().name, "Update Dataset Items");
  EXPECT_EQ(pipeline->stages().back().num_threads, 10u);

  pipeline->start();
  try {
    pipeline->wait_to_finish_processing_and_stop();
    FAIL() << "lost items must fail the run";
  } catch (const odp::Error& error) {
    // Only errored items count as lost, here the five of partition 2. The incomplete ones count as
    // processed, and the skipped one is only warned about, as checked below.
    EXPECT_STREQ(error.what(), "5 dataset items were not processed (partition 2: 5)");
  }
  // Per stage, in order: only Check raised, and only once.
  EXPECT_EQ(pipeline->raised_counts(), (std::vector<std::size_t>{0, 1, 0}));

  const auto reports = rpc->calls_to("POST", "/v2/dataset/partition/status");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(
      odp::dump_json(reports[0].payload),
      R"({"datasetId": "ds", "version": "v1.0", "actionRecordId": "act1", )"
      R"("annotationType": "detection", "partitions": [)"
      R"({"partitionNum": 1, "processed": 6, "incomplete": 5, "skipped": 1, "errored": 0}, )"
      R"({"partitionNum": 2, "processed": 0, "incomplete": 0, "skipped": 0, "errored": 5}]})");
  // The written items are the merged ones, without their entry wrapping.
  const auto updates = rpc->calls_to("PUT", "/v2/dataset/update-dataset-items/");
  // 11 is the 6 complete plus the 5 incomplete items of partition 1; the skipped item and
  // partition 2 are never written.
  std::size_t written = 0;
  for (const auto& update : updates) written += update.payload["items"].size();
  EXPECT_EQ(written, 11u);
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "1 dataset items were skipped"));
}

TEST(ImportAssembly, BuildFailuresAreLoggedAndRaised) {
  odp::testing::LogCapture logs;
  auto rpc = std::make_shared<ScriptedRpc>();
  // The dataset request is refused, so building fails whatever the plan callback would return.
  rpc->answer("GET", "/v2/dataset/ds", odp::testing::backend_refusal("no such dataset"));
  EXPECT_THROW(
      server::build_import_pipeline({rpc, "ds", "v1.0", "a", "", "", ""},
                                    [](const auto&, const auto&) { return server::ImportPlan{}; }),
      odp::ValueError);
  EXPECT_TRUE(
      logs.contains(spdlog::level::err, "Error setting up pipeline: dataset request failed"));
}

}  // namespace
