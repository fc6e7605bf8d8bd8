// Datasets sorted into split and class folders (images, then OpenCV videos)
// and a Kinetics dataset with its CSV files, registered with `orvane-job
// register-dataset` and imported with `orvane-job import` against the local
// platform: the stored items hold their splits, classes, annotations and
// video properties, and every first frame was uploaded.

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
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::LocalPlatformFixture;
using odp::testing::ProcessResult;
using odp::testing::TempDir;

namespace {

// Each test gets a local platform with the import routes added and its own temporary folder, which
// holds the datasets' files, the job's tmp folder and its work folder.
class ClassImport : public ::testing::Test {
 protected:
  ClassImport() { odp::testing::add_import_road_routes(platform_); }

  // Runs the job executable named by ODP_JOB_APP against the local platform, passing along
  // dir_/tmp.
  ProcessResult run_job(std::vector<std::string> arguments) {
    return odp::testing::run_import_job(ODP_JOB_APP, std::move(arguments), platform_,
                                        dir_.file("tmp"));
  }

  // Writes the files under a folder of the input type's name, registers and
  // imports it; returns the dataset id and the import's output.
  std::pair<std::string, ProcessResult> register_and_import(
      const std::string& input_type, const std::map<std::string, std::string>& files,
      const std::string& dataset_type = "detection") {
    // The files go under user/<input type>, so the registered path ends in the input type's name.
    const std::string folder = dir_.file("user/" + input_type);
    for (const auto& [path, bytes] : files) odp::testing::write_file(folder + "/" + path, bytes);
    const ProcessResult registered = run_job(
        {"register-dataset", "--name", input_type, "--project-id", "p1", "--account-number", "acc",
         "--input-type", input_type, "--dataset-type", dataset_type, "--path", folder});
    EXPECT_EQ(registered.exit_code, 0) << registered.err;
    const std::size_t line_end = registered.out.find('\n');
    // The output is cut by position. Line one after 11 characters is the dataset id. Line two
    // after 10 characters, less its last character, is the action id. For an 11-character prefix +
    // "ds1\n" + a 10-character prefix + "act9\n" (30 characters), line_end is 14, the dataset id
    // is substr(11, 3) = "ds1", and the action id is substr(25, 30 - 14 - 12 = 4) = "act9".
    const std::string dataset_id = registered.out.substr(11, line_end - 11);
    const std::string action_id =
        registered.out.substr(line_end + 11, registered.out.size() - line_end - 12);
    // The import runs the action that registration created and does its work under dir_/work.
    ProcessResult imported =
        run_job({"import", "--action-id", action_id, "--work-dir", dir_.file("work")});
    EXPECT_EQ(imported.exit_code, 0) << imported.err;
    return {dataset_id, std::move(imported)};
  }

  // Stored items by file name.
  std::map<std::string, Json> stored(const std::string& dataset_id, bool video) const {
    // Reads the stored items of version v1.0 from the platform's root. Video items are named by
    // their first file entry's video filename, and an item whose name repeats replaces the earlier
    // one in the map.
    const Json items =
        odp::read_json_file(odp::path_join({platform_.root(), "datasets", dataset_id, "v1.0",
                                            video ? "video_items.json" : "items.json"}));
    std::map<std::string, Json> by_name;
    for (const Json& item : items) {
      const std::string name =
          video ? item["fileInfoResponse"][0]["video"]["filename"].get<std::string>()
                : item["filename"].get<std::string>();
      by_name[name] = item;
    }
    return by_name;
  }

  // Returns the partitions from the first request to the partition status path, or null if the job
  // never sent one.
  Json partition_report() const {
    for (const Json& request : platform_.requests()) {
      if (request["path"] == "/v2/dataset/partition/status") return request["body"]["partitions"];
    }
    return nullptr;
  }

  // The version's split and annotation categories of a stored item.
  static std::pair<std::string, std::vector<std::string>> split_and_categories(const Json& item) {
    // Only the first version entry is read.
    const Json& version = item["versionInfo"][0];
    std::vector<std::string> categories;
    for (const Json& annotation : version["annotation"])
      categories.push_back(annotation["category"]);
    return {version["itemSetType"], categories};
  }

  // Every stored item's first frame is an uploaded JPEG; none stays in the
  // job's folder.
  void expect_first_frames_uploaded(const std::map<std::string, Json>& items) const {
    // Each item needs a cloud path string, an object stored under that path whose first three
    // bytes match the expected header, and no file left at its local first_frame_path.
    for (const auto& [name, item] : items) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(item["bucket_upload_first_frame_path"].is_string()) << odp::dump_json(item);
      const std::string cloud_path = item["bucket_upload_first_frame_path"];
      const auto bytes = platform_.read_object(cloud_path);
      ASSERT_TRUE(bytes);
      EXPECT_EQ(bytes->substr(0, 3), "\xFF\xD8\xFF");
      EXPECT_FALSE(fs::exists(item["first_frame_path"].get<std::string>()));
    }
  }

  LocalPlatformFixture platform_;
  TempDir dir_;
};

// Three images in two splits. The class with a space comes from its folder name unchanged, and
// width and height come from the JPEG itself. The log prints the class-wise splits with
// single-quoted keys.
TEST_F(ClassImport, ImageClassFolders) {
  const auto [dataset_id, imported] = register_and_import(
      "imagenet", {{"train/air drumming/a.jpg", odp::testing::make_test_jpeg(40, 20, 1)},
                   {"train/cat/b.jpg", odp::testing::make_test_jpeg(30, 30, 2)},
                   {"val/cat/c.jpg", odp::testing::make_test_jpeg(16, 8, 3)}});
  const auto items = stored(dataset_id, false);
  ASSERT_EQ(items.size(), 3u);
  const std::map<std::string, std::tuple<std::string, std::string, int, int>> expected{
      {"a.jpg", {"train", "air drumming", 40, 20}},
      {"b.jpg", {"train", "cat", 30, 30}},
      {"c.jpg", {"val", "cat", 16, 8}}};
  for (const auto& [name, want] : expected) {
    SCOPED_TRACE(name);
    const Json& item = items.at(name);
    const auto& [split, category, width, height] = want;
    EXPECT_EQ(split_and_categories(item),
              std::make_pair(split, std::vector<std::string>{category}));
    EXPECT_EQ(item["category"], category);
    EXPECT_EQ(item["width"], width);
    EXPECT_EQ(item["height"], height);
  }
  const Json report = partition_report();
  ASSERT_EQ(report.size(), 1u);
  // One partition report, covering all three items.
  EXPECT_EQ(report[0]["processed"], 3);
  EXPECT_THAT(imported.err, testing::HasSubstr(
                                R"(Class-wise splits: {'air drumming': {'train': 1, 'test': 0, )"));
}

// Video a has 250 frames at 25 fps, giving frame rate 25 and duration [0, 10.0]. Video b has 300
// frames at 29.97 fps, giving 300 / 29.97 ≈ 10.01 seconds, with its frame rate shown as 30.
TEST_F(ClassImport, VideoClassFolders) {
  const std::string ten_seconds = odp::testing::make_test_video(64, 48, 25.0, 250);
  const auto [dataset_id, imported] =
      register_and_import("video_imagenet",
                          {{"train/air drumming/a.mp4", ten_seconds},
                           {"val/cat/b.mp4", odp::testing::make_test_video(32, 24, 29.97, 300, 2)}},
                          "video");
  const auto items = stored(dataset_id, true);
  ASSERT_EQ(items.size(), 2u);
  const Json& a = items.at("a.mp4");
  EXPECT_EQ(split_and_categories(a),
            std::make_pair(std::string("train"), std::vector<std::string>{"air drumming"}));
  EXPECT_EQ(a["category"], "air drumming");
  EXPECT_EQ(odp::dump_json(Json::array(
                {a["video_width"], a["video_height"], a["frame_rate"], a["segment_duration"]})),
            "[64, 48, 25, [0, 10.0]]");
  const Json& b = items.at("b.mp4");
  EXPECT_EQ(split_and_categories(b).first, "val");
  EXPECT_EQ(odp::dump_json(Json::array(
                {b["video_width"], b["video_height"], b["frame_rate"], b["segment_duration"]})),
            "[32, 24, 30, [0, 10.01]]");
  // First-frame uploads are stored under a path that starts with the dataset id.
  EXPECT_THAT(a["bucket_upload_first_frame_path"].get<std::string>(),
              testing::StartsWith(dataset_id + "/"));
  expect_first_frames_uploaded(items);
  const Json report = partition_report();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0]["processed"], 2);
  EXPECT_EQ(report[0]["incomplete"], 0);
}

// Split and class come from the CSV files. train.csv has CRLF line ends, and its " Train " is read
// as train. The first def456 row, with end "x", is rejected and the later valid row is used.
// val.csv has its columns in a different order and a quoted label with a comma, which becomes
// ghi789's annotation category, while its item category stays the folder's "air drumming".
TEST_F(ClassImport, KineticsVideosWithCsvFiles) {
  const std::string video = odp::testing::make_test_video(32, 24, 25.0, 25);
  const auto [dataset_id, imported] =
      register_and_import("kinetics",
                          {{"train/abseiling/abc123.mp4", video},
                           {"train/abseiling/def456.mp4", video},
                           {"val/air drumming/ghi789.mp4", video},
                           {"val/cooking/unlisted.mp4", video},
                           {"annotations/train.csv",
                            "label,youtube_id,time_start,time_end,split\r\n"
                            "abseiling,abc123,1,11, Train \r\n"
                            "abseiling,def456,2,x,train\r\n"
                            "abseiling,def456,2,12,train\r\n"},
                           {"annotations/val.csv",
                            "youtube_id,label,time_end,time_start,split\n"
                            "ghi789,\"drumming, air\",10.5,0.5,val\n"}},
                          "video");
  const auto items = stored(dataset_id, true);
  std::map<std::string, std::pair<std::string, std::vector<std::string>>> written;
  for (const auto& [name, item] : items) {
    // Only items with a first-frame upload path are kept here; unlisted.mp4 must not be among
    // them, since ElementsAre lists exactly three.
    if (item.contains("bucket_upload_first_frame_path")) written[name] = split_and_categories(item);
  }
  using Categories = std::vector<std::string>;
  EXPECT_THAT(written,
              testing::ElementsAre(
                  testing::Pair("abc123.mp4", testing::Pair("train", Categories{"abseiling"})),
                  testing::Pair("def456.mp4", testing::Pair("train", Categories{"abseiling"})),
                  testing::Pair("ghi789.mp4", testing::Pair("val", Categories{"drumming, air"}))));
  const Json& ghi = items.at("ghi789.mp4");
  EXPECT_EQ(ghi["category"], "air drumming");
  // The annotation's duration is [time_start, time_end] from the CSV row: [0.5, 10.5].
  EXPECT_EQ(ghi["versionInfo"][0]["annotation"][0]["duration"], Json::array({0.5, 10.5}));
  EXPECT_EQ(ghi["frame_rate"], 25);
  written.erase("unlisted.mp4");
  std::map<std::string, Json> kept = items;
  kept.erase("unlisted.mp4");
  expect_first_frames_uploaded(kept);
  // Both problems reach stderr as warnings, and the import still exits with code 0.
  EXPECT_THAT(imported.err, testing::HasSubstr("Invalid duration values for def456"));
  EXPECT_THAT(imported.err, testing::HasSubstr("No annotation data found for video file unlisted"));
  const Json report = partition_report();
  ASSERT_EQ(report.size(), 1u);
  // Three videos processed and one, unlisted.mp4, skipped.
  EXPECT_EQ(report[0]["processed"], 3);
  EXPECT_EQ(report[0]["skipped"], 1);
}

}  // namespace
