// The write-back of the video importers with first frames: each frame goes to
// its pre-signed address and its local file is removed, whatever happens.

#include "platform/server/first_frame_upload.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/json_writer.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_rpc.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace server = odp::platform::server;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::backend_ok;
using odp::testing::RpcCall;
using odp::testing::ScriptedRpc;

namespace {

TEST(FirstFrameUpload, FramesAreUploadedAndRemovedAndFailedUploadsErrored) {
  odp::testing::LocalPlatformFixture platform;
  odp::testing::TempDir work;
  // The scripted backend records every call, so the update request can be inspected afterwards.
  auto rpc = std::make_shared<ScriptedRpc>();
  // Maps each requested file name to a fixture URL, except names containing lost.
  rpc->on("POST", "/v2/dataset/get_batch_pre_signed_upload_urls", [&](const RpcCall& call) {
    Json urls = Json::object();
    for (const Json& name : call.payload["fileNames"]) {
      const std::string text = name.get<std::string>();
      // One address nothing answers.
      urls[text] = text.find("lost") != std::string::npos ? "http://127.0.0.1:1/lost.jpg"
                                                          : platform.object_url(text);
    }
    return backend_ok(urls);
  });
  rpc->answer("PUT", "/v2/dataset/update-video-dataset-items/", backend_ok({{"updated", 2}}));

  // Builds one batch element. With a frame, it writes a local file and sets the bucket path to d1
  // followed by the local path. Without one, both paths are null and is_complete is false.
  const auto entry = [&](const std::string& id, const std::string& frame) {
    Json item = {{"_id", id}, {"partitionNum", 1}, {"fileInfoResponse", Json::array()}};
    if (!frame.empty()) {
      const std::string path = work.file(frame);
      odp::testing::write_file(path, "jpeg of " + id);
      item["first_frame_path"] = path;
      item["bucket_upload_first_frame_path"] = "d1" + path;
    } else {
      item["first_frame_path"] = nullptr;
      item["bucket_upload_first_frame_path"] = nullptr;
    }
    return Json{{"sample_details", std::move(item)}, {"is_complete", !frame.empty()}};
  };
  Json batch = Json::array(
      {entry("a", "first_frame_a.jpg"), entry("b", "first_frame_lost.jpg"), entry("c", "")});
  odp::testing::LogCapture logs;
  const Json result = server::upload_first_frames_and_update(
      std::move(batch), {rpc, "d1", "v1.0", "act", "bucket", "acc", "p1"});

  // Every local frame is gone, including b's, whose upload failed.
  EXPECT_TRUE(fs::is_empty(work.path()));
  // The object key is the bucket path set in entry: d1 plus the local path.
  EXPECT_EQ(platform.read_object("d1" + work.file("first_frame_a.jpg")), "jpeg of a");
  // A std::map orders statuses by id, which ElementsAre relies on.
  std::map<std::string, std::string> statuses;
  for (const Json& element : result) {
    statuses[element["sample_details"]["_id"]] = element["sample_details"]["status"];
  }
  // c needs no upload and still counts as processed; only b is errored.
  EXPECT_THAT(statuses,
              testing::ElementsAre(testing::Pair("a", "processed"), testing::Pair("b", "errored"),
                                   testing::Pair("c", "processed")));
  // A single update request carries the two successful items, a then c, with b left out.
  const auto updates = rpc->calls_to("PUT", "/v2/dataset/update-video-dataset-items/");
  ASSERT_EQ(updates.size(), 1u);
  const Json& sent = updates[0].payload;
  EXPECT_EQ(sent["datasetId"], "d1");
  ASSERT_EQ(sent["items"].size(), 2u);
  EXPECT_EQ(sent["items"][0]["datasetItemId"], "a");
  EXPECT_EQ(sent["items"][0]["version"], "v1.0");
  // Items are sent without their fileInfoResponse.
  EXPECT_FALSE(sent["items"][0].contains("fileInfoResponse"));
  EXPECT_EQ(sent["items"][1]["datasetItemId"], "c");
  // The error log names the bucket path of the failed frame.
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Upload of first frame d1"));
}

}  // namespace
