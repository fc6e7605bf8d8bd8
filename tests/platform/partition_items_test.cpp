/*
 * Tests the platform helpers that read a dataset's partitions and report on them, driven by a
 * ScriptedRpc that answers by method and path. get_unprocessed_partitions lists partition numbers.
 * partition_items_producer pages a partition's items into a WorkQueue as batches and retries each
 * page. batch_update_dataset_items sends the items back and marks each one processed or errored.
 * submit_partition_status tallies results per partition, posts them and raises over errored items.
 * PartitionServer serves the item pages with a failure count per page, and drain empties a queue
 * after closing it.
 */
#include "platform/partition_items.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_rpc.hpp"

namespace odp = orvane_data_processing;
namespace pf = odp::platform;
using odp::Json;
using odp::testing::backend_ok;
using odp::testing::backend_refusal;
using odp::testing::LogCapture;
using odp::testing::query_value;
using odp::testing::RpcCall;
using odp::testing::ScriptedRpc;
using ::testing::HasSubstr;

namespace {

// The tests expect three tries of a call, with no wait between them.
constexpr pf::RetryPolicy kNoPause{3, std::chrono::milliseconds(0)};

// Serves `count` items of partition 4 in pages; `failures[page]` calls of a
// page fail before it answers.
struct PartitionServer {
  int count = 0;
  bool with_total = true;
  std::map<int, int> failures;
  std::mutex mutex;

  // Page number and size come from the query. For count 23 and size 10, page 2 holds items 20 to
  // 22.
  Json page(const RpcCall& call) {
    const int number = std::stoi(query_value(call.path, "pageNumber"));
    const int size = std::stoi(query_value(call.path, "pageSize"));
    {
      std::lock_guard lock(mutex);
      // The check and the decrement happen under the lock. A page missing from failures starts at
      // 0 and never fails, and a count goes negative once used up.
      if (failures[number]-- > 0) throw odp::HttpError(503, "busy");
    }
    Json items = Json::array();
    for (int n = number * size; n < std::min(count, (number + 1) * size); ++n) {
      items.push_back(Json{{"_id", "i" + std::to_string(n)}});
    }
    Json data = Json{{"items", items}};
    // Without a total, the producer can only stop on a short page.
    if (with_total) data["totalCount"] = count;
    return backend_ok(data);
  }
};

std::vector<Json> drain(pf::WorkQueue<Json>& queue) {
  // Closing first lets the loop end: take then yields no batch once the closed queue is empty.
  queue.close();
  std::vector<Json> batches;
  while (auto batch = queue.take()) batches.push_back(std::move(*batch));
  return batches;
}

std::vector<std::size_t> sizes_of(const std::vector<Json>& batches) {
  std::vector<std::size_t> sizes;
  for (const Json& batch : batches) sizes.push_back(batch.size());
  return sizes;
}

TEST(UnprocessedPartitions, ListsTheBackendsNumbersAndRefusesOtherAnswers) {
  auto rpc = std::make_shared<ScriptedRpc>();
  // The scripted answers give the path only up to datasetId. The call checked below also carries
  // datasetVersion, and the & in a&b is sent as %26.
  rpc->answer("GET", "/v2/dataset/partition/unprocessed?datasetId=a%26b",
              backend_ok(Json{{"partitions", {1, 3}}}));
  rpc->answer("GET", "/v2/dataset/partition/unprocessed?datasetId=text",
              backend_ok(Json{{"partitions", {"1"}}}));
  rpc->answer("GET", "/v2/dataset/partition/unprocessed?datasetId=gone",
              backend_refusal("no such dataset"));
  EXPECT_EQ(pf::get_unprocessed_partitions(*rpc, "a&b", "v1.0"), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(rpc->calls().front().path,
            "/v2/dataset/partition/unprocessed?datasetId=a%26b&datasetVersion=v1.0");
  // Partition numbers given as strings are refused, and a backend refusal raises with its message.
  EXPECT_THROW(pf::get_unprocessed_partitions(*rpc, "text", "v1.0"), odp::ValueError);
  try {
    pf::get_unprocessed_partitions(*rpc, "gone", "v1.0");
    FAIL() << "a refusal must raise";
  } catch (const odp::ValueError& error) {
    EXPECT_THAT(error.what(), HasSubstr("no such dataset"));
  }
}

TEST(PartitionItemsProducer, PagesUntilTheTotalAndQueuesBatches) {
  struct Case {
    const char* name;
    int count;
    bool with_total;
    std::size_t batch_size;
    std::vector<std::size_t> batches;
    std::size_t page_calls;
  };
  // With page size 10, 23 items take pages of 10, 10 and 3, and batch size 5 cuts them into
  // 5,5,5,5,3. With 20 items and a total, the producer stops after the second page; without a
  // total it needs a third, empty page to end. An empty partition still takes one call.
  const Case cases[] = {
      {"three pages of images", 23, true, 10, {10, 10, 3}, 3},
      {"pages cut into video batches", 23, true, 5, {5, 5, 5, 5, 3}, 3},
      {"a full last page ends at the total", 20, true, 10, {10, 10}, 2},
      {"without a total, a short page ends", 20, false, 10, {10, 10}, 3},
      {"an empty partition", 0, true, 10, {}, 1},
  };
  for (const Case& c : cases) {
    auto server = std::make_shared<PartitionServer>();
    server->count = c.count;
    server->with_total = c.with_total;
    auto rpc = std::make_shared<ScriptedRpc>();
    rpc->on("GET", "/v2/dataset/partition/items",
            [server](const RpcCall& call) { return server->page(call); });
    pf::WorkQueue<Json> queue;
    // The middle option appears as pageSize=10 in the call path, and the space in ds 1 as %20.
    pf::partition_items_producer(*rpc, "ds 1", 4, queue, {c.batch_size, 10, kNoPause});
    const std::vector<Json> batches = drain(queue);
    EXPECT_EQ(sizes_of(batches), c.batches) << c.name;
    EXPECT_EQ(rpc->calls().size(), c.page_calls) << c.name;
    if (!batches.empty()) {
      EXPECT_EQ(batches.front()[0]["partitionNum"], 4) << c.name;
      EXPECT_EQ(rpc->calls().front().path,
                "/v2/dataset/partition/items?datasetId=ds%201&partitionNumber=4&pageNumber=0&"
                "pageSize=10")
          << c.name;
    }
  }
}

TEST(PartitionItemsProducer, APageIsTriedThreeTimesThenTheErrorRises) {
  auto server = std::make_shared<PartitionServer>();
  server->count = 25;
  server->failures[1] = 2;  // recovers on the third try
  auto rpc = std::make_shared<ScriptedRpc>();
  rpc->on("GET", "/v2/dataset/partition/items",
          [server](const RpcCall& call) { return server->page(call); });
  pf::WorkQueue<Json> queue;
  pf::partition_items_producer(*rpc, "ds", 1, queue, {10, 10, kNoPause});
  // 25 items come back in pages of 10, 10 and 5.
  EXPECT_EQ(sizes_of(drain(queue)), (std::vector<std::size_t>{10, 10, 5}));

  // The same server is reused: pages 0 and 1 now answer on the first try, and page 2 fails all
  // three tries.
  server->failures[2] = 3;  // never recovers
  pf::WorkQueue<Json> failing;
  EXPECT_THROW(pf::partition_items_producer(*rpc, "ds", 1, failing, {10, 10, kNoPause}),
               odp::HttpError);
  // Batches queued before the failing page stay in the queue.
  EXPECT_EQ(sizes_of(drain(failing)), (std::vector<std::size_t>{10, 10}));
}

TEST(BatchUpdate, SendsItemFieldsWithoutAddressesAndMarksEveryItem) {
  auto rpc = std::make_shared<ScriptedRpc>();
  const Json item = {{"filename", "a.jpg"},
                     {"_id", "i1"},
                     {"fileLocation", "http://store/a.jpg?sig=1"},
                     {"local_file_path", "/tmp/a.jpg"},
                     {"image_width", 4}};
  // Items, or entries a second stage returns.
  const Json plain = Json::array({item});
  // Entries wrap the item in sample_details, and batch_element_item reads the item from either
  // form.
  const Json entries = Json::array({{{"sample_details", item}, {"is_complete", false}}});
  for (const Json& batch : {plain, entries}) {
    const Json updated = pf::batch_update_dataset_items(batch, *rpc, "ds", "v1.0", kNoPause);
    EXPECT_EQ(pf::batch_element_item(updated[0])["status"], "processed");
  }
  const auto puts = rpc->calls_to("PUT", "/v2/dataset/update-dataset-items/");
  ASSERT_EQ(puts.size(), 2u);
  // fileLocation and local_file_path are left out of what is sent. The payload is compared as
  // text, so key order counts too.
  EXPECT_EQ(odp::dump_json(puts[0].payload),
            R"({"datasetId": "ds", "version": "v1.0", "items": [{"_id": "i1", )"
            R"("filename": "a.jpg", "image_width": 4}]})");
  EXPECT_EQ(puts[1].payload, puts[0].payload);
}

TEST(BatchUpdate, ThreeFailedTriesMarkTheItemsErroredWithoutRaising) {
  struct Case {
    const char* name;
    int failures;
    const char* status;
    std::size_t puts;
  };
  for (const Case& c : {Case{"recovers on the third try", 2, "processed", 3},
                        Case{"fails for good", 3, "errored", 3}}) {
    LogCapture logs;
    auto rpc = std::make_shared<ScriptedRpc>();
    auto left = std::make_shared<int>(c.failures);
    // The counter is shared through the pointer, so every call of the copied lambda counts down
    // the same value.
    rpc->on("PUT", "/v2/dataset/update-dataset-items/", [left](const RpcCall&) -> Json {
      if ((*left)-- > 0) return backend_refusal("busy");
      return backend_ok(Json{{"updated", 2}});
    });
    const Json updated = pf::batch_update_dataset_items(
        Json::array({{{"_id", "a"}}, {{"_id", "b"}}}), *rpc, "ds", "v1", kNoPause);
    // Two refusals and then a success mark the items processed. Three refusals use up the tries
    // and mark them errored without throwing. Both cases make three PUTs.
    EXPECT_EQ(updated[0]["status"], c.status) << c.name;
    EXPECT_EQ(updated[1]["status"], c.status) << c.name;
    EXPECT_EQ(rpc->calls().size(), c.puts) << c.name;
  }
}

TEST(PartitionStatus, ReportsEveryPartitionAndRaisesOverErroredItems) {
  LogCapture logs;
  auto rpc = std::make_shared<ScriptedRpc>();
  const auto item = [](int partition, const char* status) {
    return Json{{"_id", "x"}, {"partitionNum", partition}, {"status", status}};
  };
  // For partition 2 there are two processed items, one incomplete entry counted as incomplete
  // rather than processed, and one errored. Partition 7 appears only in the results.
  const std::vector<Json> results = {
      Json::array({item(2, "processed"), item(2, "processed"), item(7, "processed")}),
      Json::array({{{"sample_details", item(2, "processed")}, {"is_complete", false}},
                   {{"sample_details", item(2, "errored")}, {"is_complete", true}}}),
  };
  pf::PartitionTally tally;
  // Partition 2 also gets 3 skipped items. The errored list adds one to partition 5, even though
  // that item's status says processed.
  tally.add_skipped(2, 3);
  tally.add_errored_items(Json::array({item(5, "processed")}));

  try {
    pf::submit_partition_status(results, *rpc, "act", "ds", "v1.0", "detection", {2, 5}, &tally);
    FAIL() << "errored items must raise";
  } catch (const odp::Error& error) {
    // The message counts errored items across partitions: one in 2 and one in 5.
    EXPECT_STREQ(error.what(),
                 "2 dataset items were not processed (partition 2: 1, partition 5: 1)");
  }
  const auto posts = rpc->calls_to("POST", "/v2/dataset/partition/status");
  ASSERT_EQ(posts.size(), 1u);
  // The post went out before the raise, listing partitions 2, 5 and 7, although only 2 and 5 were
  // named.
  EXPECT_EQ(
      odp::dump_json(posts[0].payload),
      R"({"datasetId": "ds", "version": "v1.0", "actionRecordId": "act", )"
      R"("annotationType": "detection", "partitions": [)"
      R"({"partitionNum": 2, "processed": 2, "incomplete": 1, "skipped": 3, "errored": 1}, )"
      R"({"partitionNum": 5, "processed": 0, "incomplete": 0, "skipped": 0, "errored": 1}, )"
      R"({"partitionNum": 7, "processed": 1, "incomplete": 0, "skipped": 0, "errored": 0}]})");
  EXPECT_EQ(logs.count(spdlog::level::warn, "3 dataset items were skipped"), 1u);
}

TEST(PartitionStatus, CleanRunsReturnTheCountsAndRefusalsRaise) {
  auto rpc = std::make_shared<ScriptedRpc>();
  const std::vector<Json> results = {Json::array({{{"partitionNum", 1}, {"status", "processed"}}})};
  // Without a tally and with no errored items, it returns the counts per partition.
  const auto counts = pf::submit_partition_status(results, *rpc, "a", "d", "v", "detection", {1});
  EXPECT_EQ(counts.at(1).processed, 1);

  rpc->answer("POST", "/v2/dataset/partition/status", backend_refusal("locked"));
  EXPECT_THROW(pf::submit_partition_status(results, *rpc, "a", "d", "v", "detection", {1}),
               odp::ValueError);
}

}  // namespace
