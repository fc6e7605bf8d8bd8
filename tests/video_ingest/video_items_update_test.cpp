// The batch update of video items: the attempts, the items that cannot be
// sent, the entry form and the frame grouping.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "core/errors.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_rpc.hpp"
#include "video_ingest/video_ingest.hpp"

namespace odp = orvane_data_processing;
namespace ingest = orvane_data_processing::video_ingest;
using odp::Json;
using odp::testing::backend_ok;
using odp::testing::backend_refusal;
using odp::testing::LogCapture;
using odp::testing::RpcCall;
using odp::testing::ScriptedRpc;
using testing::ElementsAre;

namespace {

// A complete item whose height is a double and whose width is a string. The expected payload below
// shows both sent as integers and fps sent as a double.
Json good_item(const std::string& id) {
  return Json{{"_id", id},
              {"splitType", "train"},
              {"annotations", Json::array({Json{{"frame_id", 3}, {"id", "a"}}})},
              {"video_height", 1080.0},
              {"video_width", "1920"},
              {"fps", 25},
              {"total_frames", 250},
              {"duration_seconds", 10.0}};
}

// A zero pause keeps retries from slowing the tests.
ingest::VideoUpdateOptions no_pause(int attempts = 3) {
  ingest::VideoUpdateOptions options;
  options.attempts = attempts;
  options.retry_pause = std::chrono::milliseconds(0);
  return options;
}

// Reads each item's status, with - for an item that has none.
std::vector<std::string> statuses(const Json& batch) {
  std::vector<std::string> out;
  for (const Json& item : batch) out.push_back(item.value("status", std::string("-")));
  return out;
}

// Each answer list scripts one attempt per entry. A success stops the retries. A refusal logs
// Failed to update batch and an exception logs Error updating batch; both try again until attempts
// run out, and then every item is errored. With zero attempts no PUT is sent, and the items are
// still errored.
TEST(BatchUpdateVideoItems, RetriesUntilAcceptedOrOutOfAttempts) {
  struct Case {
    const char* name;
    std::vector<int> answers;  // per attempt: 1 success, 0 refusal, -1 raise
    int attempts;
    std::size_t puts;
    const char* status;
    std::size_t failed_lines;
    std::size_t error_lines;
  };
  const Case cases[] = {
      {"success first", {1}, 3, 1, "processed", 0, 0},
      {"three refusals", {0, 0, 0}, 3, 3, "errored", 3, 0},
      {"raise, then success", {-1, 1}, 3, 2, "processed", 0, 1},
      {"attempts 0", {}, 0, 0, "errored", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rpc = std::make_shared<ScriptedRpc>();
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    rpc->on("PUT", ingest::kUpdateVideoItemsPath, [&c, next](const RpcCall&) -> Json {
      // at throws if more PUTs are made than answers were scripted, which exposes an extra
      // attempt.
      const int answer = c.answers.at((*next)++);
      if (answer < 0) throw odp::HttpError(503, "busy");
      return answer == 1 ? backend_ok() : backend_refusal("try later");
    });
    LogCapture logs;
    const Json batch = Json::array({good_item("i1"), good_item("i2")});
    const Json result =
        ingest::batch_update_video_dataset_items(batch, *rpc, "ds", "v1.0", no_pause(c.attempts));
    EXPECT_EQ(rpc->calls_to("PUT", ingest::kUpdateVideoItemsPath).size(), c.puts);
    EXPECT_THAT(statuses(result), ElementsAre(c.status, c.status));
    EXPECT_EQ(logs.count(spdlog::level::err, "Failed to update batch: "), c.failed_lines);
    EXPECT_EQ(logs.count(spdlog::level::err, "Error updating batch: "), c.error_lines);
    // The debug line counts attempts from 1 out of the configured total, which is 3 in every case
    // that makes an attempt.
    if (c.attempts > 0) {
      EXPECT_TRUE(logs.contains(spdlog::level::debug,
                                "Attempting to update batch of 2 video items (attempt 1/3)"));
    }
  }
}

// Items that fail conversion are marked errored and left out of the PUT, while the rest are sent
// together. A missing height, an infinite fps and a missing _id each fail. A missing splitType
// becomes unassigned, and missing annotations become null with an empty frame_annotations. A
// missing duration becomes 0.0.
TEST(BatchUpdateVideoItems, SendsTheItemsThatConvertAndErrorsTheRest) {
  auto rpc = std::make_shared<ScriptedRpc>();
  rpc->answer("PUT", ingest::kUpdateVideoItemsPath, backend_ok());
  Json no_height = good_item("i2");
  no_height.erase("video_height");
  Json endless_rate = good_item("i3");
  endless_rate["fps"] = "inf";
  Json no_id = good_item("i4");
  no_id.erase("_id");
  Json bare = good_item("i5");
  bare.erase("splitType");
  bare.erase("annotations");
  bare.erase("duration_seconds");
  const Json result = ingest::batch_update_video_dataset_items(
      Json::array({good_item("i1"), no_height, endless_rate, no_id, bare}), *rpc, "ds", "v1.0",
      no_pause());
  EXPECT_THAT(statuses(result),
              ElementsAre("processed", "errored", "errored", "errored", "processed"));
  const auto puts = rpc->calls_to("PUT", ingest::kUpdateVideoItemsPath);
  ASSERT_EQ(puts.size(), 1u);
  // frame_annotations groups the annotations by frame_id, so the single annotation of frame 3 sits
  // under key 3.
  const Json expected = Json::parse(R"({"datasetId": "ds", "items": [
    {"datasetItemId": "i1", "version": "v1.0", "splitType": "train",
     "annotations": [{"frame_id": 3, "id": "a"}], "height": 1080, "width": 1920, "fps": 25.0,
     "total_frames": 250, "duration_seconds": 10.0,
     "frame_annotations": {"3": [{"frame_id": 3, "id": "a"}]}},
    {"datasetItemId": "i5", "version": "v1.0", "splitType": "unassigned", "annotations": null,
     "height": 1080, "width": 1920, "fps": 25.0, "total_frames": 250, "duration_seconds": 0.0,
     "frame_annotations": {}}]})");
  EXPECT_EQ(puts[0].payload, expected) << puts[0].payload.dump(1);
}

// An empty batch still sends one PUT with no items. An item whose annotations are explicitly null,
// unlike the missing ones above, is errored. A batch with nothing left to send makes no PUT. A
// batch that is an object rather than an array raises TypeError.
TEST(BatchUpdateVideoItems, AnEmptyBatchIsOnePutAndABadBatchNone) {
  auto rpc = std::make_shared<ScriptedRpc>();
  rpc->answer("PUT", ingest::kUpdateVideoItemsPath, backend_ok());
  EXPECT_EQ(ingest::batch_update_video_dataset_items(Json::array(), *rpc, "ds", "v", no_pause()),
            Json::array());
  ASSERT_EQ(rpc->calls().size(), 1u);
  EXPECT_EQ(rpc->calls()[0].payload["items"], Json::array());
  Json lost = good_item("x");
  lost["annotations"] = nullptr;
  const Json result =
      ingest::batch_update_video_dataset_items(Json::array({lost}), *rpc, "ds", "v", no_pause());
  EXPECT_THAT(statuses(result), ElementsAre("errored"));
  EXPECT_EQ(rpc->calls().size(), 1u);
  EXPECT_THROW(ingest::batch_update_video_dataset_items(Json::object(), *rpc, "ds", "v"),
               odp::TypeError);
}

// Keys follow first appearance. The number 3, the double 3.0 and the text 3 share key 3, and a
// warning is logged for the shared key. A missing frame_id gives the key null, and true lands with
// frame 1. A null input, or an element that is not an object, raises TypeError.
TEST(GroupAnnotationsByFrame, KeysInFirstOrderAsJsonTexts) {
  const Json records = Json::parse(R"([
    {"frame_id": 3, "n": 1}, {"frame_id": 1, "n": 2}, {"frame_id": 3.0, "n": 3}, {"n": 4},
    {"frame_id": "3", "n": 5}, {"frame_id": true, "n": 6}])");
  LogCapture logs;
  const Json grouped = ingest::group_annotations_by_frame(records);
  std::vector<std::string> keys;
  for (const auto& [key, list] : grouped.items()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("3", "1", "null"));
  EXPECT_EQ(grouped["3"], Json::parse(R"([{"frame_id": 3, "n": 1}, {"frame_id": 3.0, "n": 3},
                                         {"frame_id": "3", "n": 5}])"));
  EXPECT_EQ(grouped["1"].size(), 2u);  // true is the frame 1
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "share the key '3'"));
  EXPECT_THROW(ingest::group_annotations_by_frame(Json()), odp::TypeError);
  EXPECT_THROW(ingest::group_annotations_by_frame(Json::array({1})), odp::TypeError);
}

}  // namespace
