// COCO-style video datasets through the job runner against the local
// platform: a user's folder of videos registered (cut into frames) and
// imported frame-based, and a source URL of whole videos imported through
// the video ingest pipeline.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/json_writer.hpp"
#include "core/paths.hpp"
#include "support/import_road.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_archives.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::LocalPlatformFixture;
using odp::testing::ProcessResult;
using odp::testing::TempDir;
using ::testing::HasSubstr;

namespace {

// Endpoint prefix of the video-item batch update. It is used both to inject a fault and to pick
// recorded requests.
constexpr const char* kUpdateVideoItems = "/v2/dataset/update-video-dataset-items/";

// Each test gets its own local platform with the import routes added, plus its own temp folder for
// the work and tmp directories.
class VideoCocoEndToEnd : public ::testing::Test {
 protected:
  VideoCocoEndToEnd() { odp::testing::add_import_road_routes(platform_); }

  // Runs the job binary against the fixture's platform with debug logging on. Every run also
  // checks that no signed-URL marker reached standard error.
  ProcessResult run_job(std::vector<std::string> arguments) {
    ProcessResult result =
        odp::testing::run_import_job(ODP_JOB_APP, std::move(arguments), platform_, dir_.file("tmp"),
                                     {{"SPDLOG_LEVEL", "debug"}});
    EXPECT_EQ(result.err.find("X-Signature"), std::string::npos);
    return result;
  }

  // The fixed "work" directory lets a test inspect the job folders the import leaves behind.
  ProcessResult run_import(const std::string& action_id) {
    return run_job({"import", "--action-id", action_id, "--work-dir", dir_.file("work")});
  }

  // One "<stepCode> <statusDescription>" string per status update, in the order the platform
  // recorded them.
  std::vector<std::string> status_lines() const {
    std::vector<std::string> lines;
    for (const Json& update : platform_.status_updates()) {
      lines.push_back(update["stepCode"].get<std::string>() + " " +
                      update["statusDescription"].get<std::string>());
    }
    return lines;
  }

  // rfind(prefix, 0) == 0 is a starts-with test, so query strings and ids after the prefix still
  // match.
  Json requests_to(const std::string& prefix) const {
    Json found = Json::array();
    for (const Json& request : platform_.requests()) {
      if (request["path"].get<std::string>().rfind(prefix, 0) == 0) found.push_back(request);
    }
    return found;
  }

  // The stored video items by the name of their video (or their first frame's folder).
  std::map<std::string, Json> stored_items(const std::string& dataset_id) const {
    // Reads the items the platform stored for version v1.0.
    std::map<std::string, Json> items;
    const Json all = odp::read_json_file(
        odp::path_join({platform_.root(), "datasets", dataset_id, "v1.0", "video_items.json"}));
    for (const Json& item : all) {
      const Json& entry = item["fileInfoResponse"][0];
      if (entry.contains("video")) {
        items[entry["video"]["filename"].get<std::string>()] = item;
      } else {
        // A frame-based item has no video entry, so it is named by the folder of its first frame:
        // ".../cam3/000000.jpg" gives "cam3".
        const std::string cloud = entry["frames"].begin().value()["cloudPath"];
        items[odp::path_basename(odp::path_dirname(cloud))] = item;
      }
    }
    return items;
  }

  // Relative paths of all regular files, sorted. Two calls compare equal exactly when the same
  // files are present.
  std::vector<std::string> files_below(const std::string& folder) const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  LocalPlatformFixture platform_;
  TempDir dir_;
};

// Counts occurrences rather than lines. The search restarts at at + 1, so overlapping matches
// count too.
std::size_t count_lines(const std::string& text, const std::string& fragment) {
  std::size_t count = 0;
  for (std::size_t at = text.find(fragment); at != std::string::npos;
       at = text.find(fragment, at + 1)) {
    ++count;
  }
  return count;
}

// A COCO-style file whose category ids 1 and 2 mean "car" and "bus".
Json annotation_file(const Json& videos, const Json& annotations) {
  return Json{
      {"info", {{"description", "test"}}},
      {"categories", Json::parse(R"([{"id": 1, "name": "car"}, {"id": 2, "name": "bus"}])")},
      {"videos", videos},
      {"annotations", annotations}};
}

TEST_F(VideoCocoEndToEnd, AFolderOfVideosIsRegisteredAsFramesAndImportedFrameBased) {
  const std::string folder = dir_.file("user/clips");
  // The size, rate and frame count match cam1's entry in train.json.
  odp::testing::write_test_video(folder + "/train/cam1.mp4", 64, 48, 5.0, 6);
  odp::testing::write_test_video(folder + "/val/cam2.mp4", 32, 24, 4.0, 4);
  // Frames of a video neither JSON lists.
  odp::testing::write_file(folder + "/val/cam3/000000.jpg", odp::testing::make_test_jpeg(16, 8));
  odp::testing::write_file(folder + "/val/cam3/000001.jpg", odp::testing::make_test_jpeg(16, 8));
  // cam1 has boxes on frames 0 and 2. The second one is a bus and gives its own area.
  odp::testing::write_file(
      folder + "/annotations/train.json",
      odp::dump_json(
          annotation_file(Json::parse(R"([{"id": 1, "file_name": "cam1.mp4", "fps": 5, "width": 64,
                           "height": 48, "frames": 6}])"),
                          Json::parse(R"([{"id": 1, "video_id": 1, "frame_id": 0, "category_id": 1,
                           "bbox": [1, 2, 3, 4]},
                          {"id": 2, "video_id": 1, "frame_id": 2, "category_id": 2,
                           "bbox": [5, 6, 7, 8], "area": 56}])"))));
  odp::testing::write_file(
      folder + "/annotations/val.json",
      odp::dump_json(
          annotation_file(Json::parse(R"([{"id": 4, "file_name": "cam2.mp4", "fps": 4, "width": 32,
                           "height": 24, "frames": 4}])"),
                          Json::parse(R"([{"id": 9, "video_id": 4, "frame_id": 1, "category_id": 1,
                           "bbox": [0, 0, 8, 8]}])"))));
  // Snapshot of the user's folder, compared after registration to prove nothing was added, removed
  // or renamed.
  const std::vector<std::string> user_files = files_below(folder);

  const ProcessResult registered =
      run_job({"register-dataset", "--name", "clips", "--project-id", "p1", "--account-number",
               "acc", "--input-type", "mscoco_video", "--dataset-type", "video", "--path", folder});
  ASSERT_EQ(registered.exit_code, 0) << registered.err;
  EXPECT_EQ(files_below(folder), user_files);
  // The first output line carries the dataset id after an 11-character prefix, and the second
  // carries the action id after a 10-character prefix. The length leaves out the final newline.
  const std::size_t split = registered.out.find('\n');
  const std::string dataset_id = registered.out.substr(11, split - 11);
  const std::string action_id =
      registered.out.substr(split + 11, registered.out.size() - split - 12);
  // A registered folder is laid out as frames.
  EXPECT_EQ(platform_.session().rpc->get("/v2/dataset/" + dataset_id)["data"]["mediaLayout"],
            "frames");

  const ProcessResult imported = run_import(action_id);
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(status_lines().back(), "SUCCESS Dataset processed successfully");

  const std::map<std::string, Json> items = stored_items(dataset_id);
  // cam1 and cam2 come from the JSONs, and cam3 comes from its bare frame folder.
  ASSERT_EQ(items.size(), 3u);
  const Json& cam1 = items.at("cam1");
  EXPECT_EQ(cam1["versionInfo"][0]["itemSetType"], "train");
  EXPECT_EQ(cam1["height"], 48);
  EXPECT_EQ(cam1["width"], 64);
  EXPECT_EQ(cam1["fps"], 5.0);
  EXPECT_EQ(cam1["total_frames"], 6);
  // Six frames at 5 fps: 6 / 5 = 1.2 seconds.
  EXPECT_EQ(cam1["duration_seconds"], 1.2);
  EXPECT_EQ(cam1["frame_annotations"]["0"][0]["bbox"], Json::parse("[1, 2, 3, 4]"));
  EXPECT_EQ(cam1["frame_annotations"]["2"][0]["category"], "bus");
  // A frame without boxes is still present, as an empty list.
  EXPECT_EQ(cam1["frame_annotations"]["1"], Json::array());
  EXPECT_EQ(cam1["versionInfo"][0]["annotation"].size(), 2u);
  const Json& cam2 = items.at("cam2");
  EXPECT_EQ(cam2["versionInfo"][0]["itemSetType"], "val");
  EXPECT_EQ(cam2["fps"], 4.0);
  // The first value is frame 1 over 4 fps, 1 / 4 = 0.25.
  EXPECT_EQ(cam2["frame_annotations"]["1"][0]["duration"], Json::parse("[0.25, 1.0]"));
  // The video its JSON lacks: its split, no sizes, counted incomplete.
  const Json& cam3 = items.at("cam3");
  EXPECT_EQ(cam3["versionInfo"][0]["itemSetType"], "val");
  EXPECT_FALSE(cam3.contains("height"));
  // Exactly one status report is sent. The counts are summed over its partitions: cam1 and cam2
  // processed, cam3 incomplete, and nothing errored.
  const Json reports = requests_to("/v2/dataset/partition/status");
  ASSERT_EQ(reports.size(), 1u);
  std::int64_t processed = 0;
  std::int64_t incomplete = 0;
  for (const Json& partition : reports[0]["body"]["partitions"]) {
    processed += partition["processed"].get<std::int64_t>();
    incomplete += partition["incomplete"].get<std::int64_t>();
    EXPECT_EQ(partition["errored"], 0);
  }
  EXPECT_EQ(processed, 2);
  EXPECT_EQ(incomplete, 1);
}

TEST_F(VideoCocoEndToEnd, ASourceUrlOfWholeVideosRunsTheIngestPipeline) {
  TempDir scratch;
  odp::testing::write_test_video(scratch.file("a.mp4"), 64, 48, 5.0, 10);
  odp::testing::write_test_video(scratch.file("b.mp4"), 32, 16, 10.0, 20);
  // a.mp4 gives no width, yet the sent item is expected to have 64, the size of the written video.
  // b.mp4 states a duration of 2. empty.mp4 has only sizes and a zero-byte file.
  const Json annotations = annotation_file(Json::parse(R"([
        {"id": 1, "file_name": "a.mp4", "fps": 5, "frames": 10, "height": 48},
        {"id": 2, "file_name": "b.mp4", "fps": 10, "frames": 20, "duration": 2,
         "height": 16, "width": 32},
        {"id": 3, "file_name": "empty.mp4", "height": 8, "width": 8}])"),
                                           Json::parse(R"([
        {"id": 1, "video_id": 1, "frame_id": 1, "category_id": 1, "bbox": [1, 1, 4, 4]},
        {"id": 2, "video_id": 1, "frame_id": 1, "category_id": 2, "bbox": [2, 2, 4, 4]},
        {"id": 3, "video_id": 1, "frame_id": 3, "category_id": 1, "bbox": [3, 3, 4, 4]},
        {"id": 4, "video_id": 2, "frame_id": 0, "category_id": 2, "bbox": [0, 0, 2, 2]},
        {"id": 5, "video_id": 3, "frame_id": 0, "category_id": 1, "bbox": [0, 0, 1, 1]}])"));
  // The archive nests videos under videos/train and the annotations under
  // annotations/instances_train.json.
  odp::testing::write_test_archive(
      scratch.file("source.zip"), odp::testing::ArchiveFormat::zip,
      {{"ds/videos/train/a.mp4", odp::testing::read_file(scratch.file("a.mp4"))},
       {"ds/videos/train/b.mp4", odp::testing::read_file(scratch.file("b.mp4"))},
       {"ds/videos/train/empty.mp4", ""},
       {"ds/annotations/instances_train.json", odp::dump_json(annotations)}});
  const std::string source_url =
      platform_.put_object("in/source.zip", odp::testing::read_file(scratch.file("source.zip")));
  // The dataset is created directly with a source URL, without register-dataset. The import action
  // id is then read back from the dataset record.
  const Json created = platform_.session().rpc->post("/v2/dataset/create/new?projectId=p1",
                                                     Json{{"name", "remote"},
                                                          {"_idProject", "p1"},
                                                          {"accountNumber", "acc"},
                                                          {"datasetType", "video"},
                                                          {"source", "url"},
                                                          {"isCompressedFileProvided", false},
                                                          {"sourceUrl", source_url},
                                                          {"inputType", "mscoco_video"},
                                                          {"newDatasetVersion", "v1.0"}});
  const std::string dataset_id = created["data"]["_id"];
  const std::string action_id =
      platform_.session().rpc->get("/v2/dataset/" + dataset_id)["data"]["importActionId"];
  // The first update of the batch is refused once.
  platform_.set_faults(Json{{std::string("PUT ") + kUpdateVideoItems, {503}}});

  const ProcessResult imported = run_import(action_id);
  // Exit code 1 comes from empty.mp4 failing. a.mp4 and b.mp4 are still sent, and the last status
  // names the failed file.
  EXPECT_EQ(imported.exit_code, 1) << imported.err;
  // A URL source of whole videos is laid out as videos, not frames.
  EXPECT_EQ(platform_.session().rpc->get("/v2/dataset/" + dataset_id)["data"]["mediaLayout"],
            "videos");
  const std::string last = status_lines().back();
  EXPECT_THAT(last, HasSubstr("FAILED"));
  EXPECT_THAT(last, HasSubstr("empty.mp4"));

  // The refused attempt (answered by the fault, unrecorded) and the accepted one.
  EXPECT_EQ(count_lines(imported.err, "Failed to update batch: "), 1u) << imported.err;
  // The faulted attempt is not recorded, so one PUT remains. Its entries are matched to stored
  // items by datasetItemId to learn their video names.
  const Json puts = requests_to(kUpdateVideoItems);
  ASSERT_EQ(puts.size(), 1u) << puts.dump(1);
  std::map<std::string, Json> sent;
  const std::map<std::string, Json> items = stored_items(dataset_id);
  for (const Json& entry : puts[0]["body"]["items"]) {
    for (const auto& [name, item] : items) {
      if (item["_id"] == entry["datasetItemId"]) sent[name] = entry;
    }
  }
  // empty.mp4 is never sent.
  ASSERT_EQ(sent.size(), 2u);
  const Json& a = sent.at("a.mp4");
  EXPECT_EQ(a["splitType"], "train");
  EXPECT_EQ(a["height"], 48);
  EXPECT_EQ(a["width"], 64);
  EXPECT_EQ(a["fps"], 5.0);
  EXPECT_EQ(a["total_frames"], 10);
  // Ten frames at 5 fps: 10 / 5 = 2.0 seconds. For b, 20 / 10 also gives 2.0, the same as its
  // stated duration.
  EXPECT_EQ(a["duration_seconds"], 2.0);
  ASSERT_EQ(a["annotations"].size(), 3u);
  EXPECT_EQ(a["annotations"][1]["category"], "bus");
  // Annotation 3 sits on frame 3 of a.mp4, so its file name is "a_3.jpg".
  EXPECT_EQ(a["annotations"][2]["file_name"], "a_3.jpg");
  // Annotations 1 and 2 share frame 1.
  ASSERT_EQ(a["frame_annotations"]["1"].size(), 2u);
  EXPECT_EQ(a["frame_annotations"]["3"].size(), 1u);
  const Json& b = sent.at("b.mp4");
  EXPECT_EQ(b["duration_seconds"], 2.0);
  EXPECT_EQ(b["annotations"].size(), 1u);
  EXPECT_EQ(b["height"], 16);

  EXPECT_EQ(items.at("a.mp4")["versionInfo"][0]["annotation"].size(), 3u);
  // The failed video is still stored, but without its rate.
  EXPECT_FALSE(items.at("empty.mp4").contains("fps"));
  const Json reports = requests_to("/v2/dataset/partition/status");
  ASSERT_EQ(reports.size(), 1u);
  // One partition: two videos processed and empty.mp4 errored.
  const Json& partition = reports[0]["body"]["partitions"][0];
  EXPECT_EQ(partition["processed"], 2);
  EXPECT_EQ(partition["errored"], 1);
  // Every downloaded video is gone from the job's (kept) folder, whose
  // "tmp" was made; only the extracted source keeps its videos.
  std::size_t job_folders = 0;
  // A single job folder is expected. It keeps its tmp folder and a videos folder emptied of
  // downloads.
  for (const auto& job : fs::directory_iterator(dir_.file("work"))) {
    ++job_folders;
    EXPECT_TRUE(fs::is_directory(job.path() / "tmp"));
    EXPECT_TRUE(fs::is_directory(job.path() / "videos"));
    EXPECT_TRUE(fs::is_empty(job.path() / "videos"));
  }
  EXPECT_EQ(job_folders, 1u);
}

}  // namespace
