// The three video export formats through the export's video stage, with
// media served by the local platform.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

#include "core/errors.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"
#include "train_export/claimed_paths.hpp"
#include "train_export/download_segment_videos.hpp"
#include "train_export/video/codec_probe.hpp"
#include "train_export/video/video_export.hpp"
#include "video_test_media.hpp"

namespace odp = orvane_data_processing;
namespace te = odp::train_export;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::LogCapture;

namespace {

// The fixture creates the probe folder inside the temp dir, so codec probes during video writing
// land there and are removed with it.
class VideoExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.file("probe"));
    te::set_codec_probe_dir(dir_.file("probe"));
  }
  void TearDown() override { te::set_codec_probe_dir(std::nullopt); }

  // Each call gets its own ClaimedPaths, so no output path claimed in one run carries over to the
  // next. The call returns the items that were handled.
  Json run_stage(Json items, const std::string& format) {
    te::ClaimedPaths claimed;
    return te::download_segment_videos(std::move(items), format, base_, "v1.0", claimed);
  }

  // An item whose frames `numbers` (in the stored order given) lie under
  // <clip>/ in the object store; `broken` maps a frame to stored bytes that
  // stand in for its image (nullopt: not stored at all).
  Json mscoco_item(const std::string& id, const std::string& clip, const std::vector<int>& numbers,
                   const std::map<int, std::optional<std::string>>& broken = {},
                   const std::string& split = "train") {
    Json frames = Json::object();
    for (const int n : numbers) {
      // Frame names are zero-padded to six digits, so frame 7 is stored as "000007.jpg".
      const std::string name = fmt::format("{:06d}.jpg", n);
      const std::string object = clip + "/" + name;
      std::string url;
      if (const auto found = broken.find(n); found != broken.end()) {
        // A frame given bytes is stored with those bytes; a frame given nullopt gets a URL to an
        // object that was never stored.
        url = found->second ? platform_.put_object(object, *found->second)
                            : platform_.object_url(object);
      } else {
        // Each good frame gets a flat image whose level encodes its number, so
        // frame_numbers_in_video can read the order back from the video.
        url = platform_.put_object(
            object, odp::testing::flat_jpeg(48, 32, odp::testing::level_of_frame(n)));
      }
      frames[std::to_string(n)] = {{"filename", name}, {"fileLocation", url}};
    }
    // Every item has fps 10, a single sequence-0 fileInfo entry and one v1.0 annotation carrying
    // the split.
    return {{"_id", id},
            {"_idDataset", "ds1"},
            {"fps", 10},
            {"fileInfo", {{{"sequenceNum", 0}, {"frames", frames}}}},
            {"annotationInfo", {{{"version", "v1.0"}, {"itemSetType", split}}}}};
  }

  odp::testing::LocalPlatformFixture platform_;
  odp::testing::TempDir dir_;
  std::string base_ = dir_.file("ds1-v1.0-mscoco_video");
};

TEST_F(VideoExportTest, KineticsVideoLandsUnderSplitAndCategory) {
  const std::string bytes = "not really a video, but whole";
  const Json item = {{"_id", "k1"},
                     {"fileInfo",
                      {{{"video",
                         {{"filename", "clips/abc.mp4"},
                          {"fileLocation", platform_.put_object("ds1/clips/abc.mp4", bytes)}}}}}},
                     {"annotationInfo",
                      {{{"version", "v1.0"},
                        {"itemSetType", "train"},
                        {"video", {{{"category", "dance"}, {"segment", {0, 5}}}}}}}}};
  const Json handled = run_stage(Json::array({item}), "kinetics");
  EXPECT_EQ(handled.size(), 1u);
  EXPECT_EQ(odp::testing::read_file(base_ + "/videos/train/dance/abc.mp4"), bytes);
}

TEST_F(VideoExportTest, MscocoVideoHoldsEveryFrameInOrderWhateverFailed) {
  std::vector<int> numbers(45);
  std::iota(numbers.begin(), numbers.end(), 0);
  // A fixed seed makes the stored order differ from frame order in the same way on every run.
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
  const Json item =
      mscoco_item("m1", "ds1/clipA", numbers,
                  {{13, std::nullopt}, {30, std::string("<!DOCTYPE html><h1>403 Forbidden</h1>")}});

  LogCapture logs;
  const Json handled = run_stage(Json::array({item}), "mscoco_video");
  EXPECT_EQ(handled.size(), 1u);

  std::vector<int> expected(45);
  std::iota(expected.begin(), expected.end(), 0);
  // Missing frame 13 and the HTML body stored for frame 30 show up as repeats of frames 12 and 29,
  // so the video still holds 45 frames in order.
  expected[13] = 12;
  expected[30] = 29;
  EXPECT_EQ(odp::testing::frame_numbers_in_video(base_ + "/videos/train/clipA.mp4"), expected);
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Starting download of 45 frames with 2 workers"));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Successfully downloaded 43 out of 45 frames"));
  // The clip's temp frame folder is removed once the video is written, leaving its split folder
  // empty.
  EXPECT_FALSE(fs::exists(base_ + "/temp_frames/train/clipA"));
  EXPECT_TRUE(fs::is_empty(base_ + "/temp_frames/train"));
}

TEST_F(VideoExportTest, MscocoItemWithoutAVideoIsLeftOut) {
  // Every frame of this item fails, so no video is made; no_frames has no fileInfo and an empty
  // annotationInfo. Neither item is returned as handled.
  const Json all_failed = mscoco_item("m1", "ds1/clipB", {0, 1, 2},
                                      {{0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}});
  const Json no_frames = {{"_id", "m2"}, {"annotationInfo", Json::array()}};
  LogCapture logs;
  EXPECT_TRUE(run_stage(Json::array({all_failed, no_frames}), "mscoco_video").empty());
  EXPECT_TRUE(logs.contains(spdlog::level::warn,
                            "No frames were downloaded for video in temp directory: " + base_ +
                                "/temp_frames/train/clipB"));
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Failed to download frames for video clipB.mp4"));
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "No frames found for dataset item"));
  EXPECT_FALSE(fs::exists(base_ + "/videos/train/clipB.mp4"));
  EXPECT_FALSE(fs::exists(base_ + "/temp_frames/train/clipB"));
}

TEST_F(VideoExportTest, MalformedOrUnsafeMscocoItemFailsBeforeAnyFolder) {
  // A split of ".." would point outside the export folder. It fails the item the same way a null
  // or empty fileInfo does, and the base folder is never created.
  const Json unsafe_split = mscoco_item("m1", "ds1/clipC", {0}, {}, "..");
  for (const Json& item :
       {Json{{"fileInfo", nullptr}}, Json{{"fileInfo", Json::object()}}, unsafe_split}) {
    LogCapture logs;
    EXPECT_TRUE(run_stage(Json::array({item}), "mscoco_video").empty());
    EXPECT_TRUE(logs.contains(spdlog::level::err, "Error downloading dataset item: "));
    EXPECT_FALSE(fs::exists(base_));
  }
}

// Both items resolve to videos/train/same.mp4, because the output file is named after the clip's
// last path segment whatever the dataset.
TEST_F(VideoExportTest, ItemsOfOneVideoPathRunOneAfterTheOther) {
  const Json first = mscoco_item("m1", "ds1/same", {0, 1, 2});
  const Json second = mscoco_item("m2", "ds2/same", {0, 1, 2, 3});
  LogCapture logs;
  bool written[2] = {false, false};
  {
    std::jthread a([&] { written[0] = te::create_video_from_frames_mscoco(first, base_, "v1.0"); });
    std::jthread b(
        [&] { written[1] = te::create_video_from_frames_mscoco(second, base_, "v1.0"); });
  }
  // Both calls report success, but only one starts a download; the other logs that the video
  // already exists and skips it.
  EXPECT_TRUE(written[0] && written[1]);
  EXPECT_EQ(logs.count(spdlog::level::info,
                       "Video already exists at: " + base_ + "/videos/train/same.mp4, skipping"),
            1u);
  EXPECT_EQ(logs.count(spdlog::level::info, "Starting download of"), 1u);
  EXPECT_FALSE(fs::exists(base_ + "/temp_frames/train/same"));
}

class DavisExportTest : public VideoExportTest {
 protected:
  Json frame(const std::string& name, const std::string& url) {
    return {{"filename", name}, {"fileLocation", url}};
  }
  Json annotations(std::initializer_list<const char*> categories) {
    Json list = Json::array();
    for (const char* category : categories) list.push_back({{"category", category}});
    return list;
  }
  struct VersionEntry {
    const char* version;
    const char* split;
    Json frames;
  };
  // Item "vid1" of "ds1": one sequence-0 element holding `frames`, and one
  // annotation entry per version.
  Json davis_item(Json frames, const std::vector<VersionEntry>& entries) {
    Json annotation_info = Json::array();
    for (const auto& entry : entries) {
      annotation_info.push_back({{"version", entry.version},
                                 {"itemSetType", entry.split},
                                 {"_idDataset", "ds1"},
                                 {"_idVideoDatasetItem", "vid1"},
                                 {"sequenceNum", 0},
                                 {"frames", entry.frames}});
    }
    return {{"_id", "vid1"},
            {"_idDataset", "ds1"},
            {"fileInfo", {{{"sequenceNum", 0}, {"frames", std::move(frames)}}}},
            {"annotationInfo", std::move(annotation_info)}};
  }
};

// Only v1.0 annotations are exported. Frame 00012 lists bear twice but yields one file per
// category. Frame 00013 is not stored, so it logs an error and leaves no file. Frame 00014 is
// annotated only in v0.9, so it is skipped.
TEST_F(DavisExportTest, FramesLandOncePerCategoryOfTheExportedVersion) {
  const std::string bear = odp::testing::make_test_jpeg(40, 30, 3);
  const Json item = davis_item(
      {{"00012", frame("seq/00012.jpg", platform_.put_object("ds1/seq/00012.jpg", bear))},
       {"00013", frame("00013.jpg", platform_.object_url("ds1/seq/00013.jpg"))},
       {"00014", frame("00014.jpg", platform_.put_object("ds1/seq/00014.jpg", bear))}},
      {{"v1.0",
        "val",
        {{"00012", annotations({"bear", "person", "bear"})}, {"00013", annotations({"dog"})}}},
       {"v0.9", "test", {{"00012", annotations({"cat"})}, {"00014", annotations({"cat"})}}}});

  const std::string base = dir_.file("ds1-v1.0-davis");
  LogCapture logs;
  const Json handled = [&] {
    te::ClaimedPaths claimed;
    return te::download_segment_videos(Json::array({item}), "davis", base, "v1.0", claimed);
  }();
  EXPECT_EQ(handled.size(), 1u);
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), base).string());
  }
  std::sort(files.begin(), files.end());
  // Output names are the frame key plus the category, so the stored name "seq/00012.jpg" does not
  // affect them.
  EXPECT_EQ(files,
            (std::vector<std::string>{"images/val/00012_bear.jpg", "images/val/00012_person.jpg"}));
  EXPECT_EQ(odp::testing::read_file(base + "/images/val/00012_person.jpg"), bear);
  EXPECT_TRUE(logs.contains(spdlog::level::info,
                            "Downloaded 00012_bear.jpg to " + base + "/images/val/00012_bear.jpg"));
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Failed to download 00013_dog.jpg: "));
}

TEST_F(DavisExportTest, UnsafeNameFailsTheItemBeforeAnyDownload) {
  const Json item = davis_item(
      {{"1", frame("1.jpg", platform_.put_object("ds1/1.jpg", "x"))},
       {"2", frame("2.jpg", platform_.put_object("ds1/2.jpg", "x"))}},
      {{"v1.0", "train", {{"1", annotations({"bear"})}, {"2", annotations({"../../escape"})}}}});
  const std::string base = dir_.file("ds1-v1.0-davis");
  // The "../../escape" category fails the whole item with ValueError before anything is written,
  // even though frame 1 is valid.
  EXPECT_THROW(te::download_davis_yolo_frames(item, base, "v1.0"), odp::ValueError);
  EXPECT_FALSE(fs::exists(base));
}

}  // namespace
