// The DAVIS importer: split lists, the renaming of masks, the objects of a
// mask, the reader over a tree and the merge of its details into items,
// also from several threads at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "format_readers/davis_mask_import/davis_mask_import.hpp"
#include "mask_shapes.hpp"
#include "support/dataset_tree.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/video_items.hpp"

namespace odp = orvane_data_processing;
namespace davis = odp::format_readers::davis_mask_import;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::DatasetTree;
using odp::testing::frame_at;
using odp::testing::frames_item;
using odp::testing::LogCapture;
using odp::testing::TempDir;

namespace {

// Joins the pairs as video=split; in the index's own order, so tests compare order as well as
// content.
std::string splits_text(const odp::format_readers::DetailsIndex<std::string>& splits) {
  std::string text;
  for (const auto& [video, split] : splits) text += video + "=" + split + ";";
  return text;
}

// A split list is a file named exactly "train.txt" or "val.txt"; "Train.txt" and "test-dev.txt"
// are ignored. Lines are trimmed, and a line left empty still names the video "". Each split keeps
// only the last list read for it. Splits then merge in the order they were first met: a video
// keeps its first position and takes the later split, as when bear from train ends as val.
TEST(ReadDatasetSplits, Table) {
  TempDir dir;
  odp::testing::write_file(dir.file("a/train.txt"), "bear\n  cow \r\n\nold\n");
  odp::testing::write_file(dir.file("b/train.txt"), "bear\n");
  odp::testing::write_file(dir.file("val.txt"),
                           "\xef\xbb\xbf"
                           "cow\nbear\n");
  odp::testing::write_file(dir.file("Train.txt"), "ignored\n");
  odp::testing::write_file(dir.file("test-dev.txt"), "ignored\n");
  // Files named just by a split: lists only once that split's list was met.
  odp::testing::write_file(dir.file("c/train"), "late\n");
  odp::testing::write_file(dir.file("c/val"), "other\n");
  odp::testing::write_file(dir.file("c/Train"), "wrong case\n");
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::string expected;
  };
  // In "the later train list" the second train list replaces the whole first one, so cow, "" and
  // old vanish. In "a split's bare name before its list" the file c/train is ignored because train
  // had not yet been met.
  const std::vector<Case> cases = {
      {"no lists", {dir.file("Train.txt"), dir.file("test-dev.txt")}, ""},
      {"only val", {dir.file("val.txt")}, "cow=val;bear=val;"},
      {"train then val",
       {dir.file("a/train.txt"), dir.file("val.txt")},
       "bear=val;cow=val;=train;old=train;"},
      {"val then train",
       {dir.file("val.txt"), dir.file("a/train.txt")},
       "cow=train;bear=train;=train;old=train;"},
      {"the later train list", {dir.file("a/train.txt"), dir.file("b/train.txt")}, "bear=train;"},
      {"a split's bare name before its list",
       {dir.file("c/train"), dir.file("val.txt")},
       "cow=val;bear=val;"},
      {"a split's bare name after its list",
       {dir.file("a/train.txt"), dir.file("c/train")},
       "late=train;"},
      {"the bare name of a split not met",
       {dir.file("a/train.txt"), dir.file("c/val")},
       "bear=train;cow=train;=train;old=train;"},
      {"the list again after the bare name",
       {dir.file("a/train.txt"), dir.file("c/train"), dir.file("b/train.txt")},
       "bear=train;"},
      {"splits in the order their lists were first met",
       {dir.file("a/train.txt"), dir.file("val.txt"), dir.file("c/train")},
       "late=train;cow=val;bear=val;"},
      {"a bare name of another letter case",
       {dir.file("a/train.txt"), dir.file("c/Train")},
       "bear=train;cow=train;=train;old=train;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(splits_text(davis::read_dataset_splits(c.paths)), c.expected);
  }
  // A missing list logs an error, and the lists after it are still read.
  LogCapture logs;
  EXPECT_EQ(splits_text(davis::read_dataset_splits({dir.file("x/test.txt"), dir.file("val.txt")})),
            "cow=val;bear=val;");
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Dataset split file not found: "));
}

// Only .png or .PNG masks get "_<folder>" added before the extension. A name already ending in
// that suffix, frames and other files keep their path.
TEST(RenameDavisFile, Table) {
  struct Case {
    const char* name;
    std::string path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"mask", "bear/00000.png", "bear/00000_bear.png"},
      {"capital extension", "bear/00001.PNG", "bear/00001_bear.PNG"},
      {"renamed on the user's side", "bear/00002_bear.png", "bear/00002_bear.png"},
      {"frame", "bear/00000.jpg", "bear/00000.jpg"},
      {"split list", "ImageSets/train.txt", "ImageSets/train.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    odp::testing::write_file(dir.file(c.path), "mask");
    // The returned path is where the file now is.
    EXPECT_EQ(davis::rename_davis_file(dir.file(c.path)), dir.file(c.expected));
    // The server renames again what the user's side renamed: nothing changes.
    EXPECT_EQ(davis::rename_davis_file(dir.file(c.expected)), dir.file(c.expected));
    EXPECT_EQ(odp::testing::read_file(dir.file(c.expected)), "mask");
  }
  // When the target name is already taken, renaming throws IoError and the existing file keeps its
  // contents.
  TempDir dir;
  odp::testing::write_file(dir.file("bear/00000.png"), "new");
  odp::testing::write_file(dir.file("bear/00000_bear.png"), "there before");
  EXPECT_THROW(davis::rename_davis_file(dir.file("bear/00000.png")), odp::IoError);
  EXPECT_EQ(odp::testing::read_file(dir.file("bear/00000_bear.png")), "there before");
}

// Debug lines come in a fixed order: the source, the new path, then the finished move.
TEST(RenameDavisFile, LogsEachStepWithTheImportJobsLines) {
  TempDir dir;
  const std::string mask = dir.file("bear/00000.png");
  const std::string renamed = dir.file("bear/00000_bear.png");
  odp::testing::write_file(mask, "mask");
  LogCapture logs;
  davis::rename_davis_file(mask);
  EXPECT_EQ(logs.messages(spdlog::level::debug),
            (std::vector<std::string>{"Renaming file: " + mask, "New path constructed: " + renamed,
                                      "Renamed " + mask + " to " + renamed}));

  // A move that fails has logged the new path, not the move.
  logs.clear();
  odp::testing::write_file(mask, "new");
  EXPECT_THROW(davis::rename_davis_file(mask), odp::IoError);
  EXPECT_EQ(
      logs.messages(spdlog::level::debug),
      (std::vector<std::string>{"Renaming file: " + mask, "New path constructed: " + renamed}));
}

// Writes the mask as a PNG and reads back its 64 by 48 objects. It checks what every object
// shares: segmentation equal to masks, the given category, iscrowd [0] and a 22-character id. The
// id is then dropped so the rest can be compared exactly.
Json objects_of(const cv::Mat& mask) {
  TempDir dir;
  odp::testing::write_file(dir.file("m.png"), odp::testing::mask_png(mask));
  const davis::MaskObjects objects = davis::extract_objects_from_mask(dir.file("m.png"));
  EXPECT_EQ(objects.height, 48);
  EXPECT_EQ(objects.width, 64);
  Json records = Json::array();
  for (const davis::MaskObject& object : objects.objects) {
    Json record = object.to_json("bear");
    EXPECT_EQ(record["segmentation"], record["masks"]);
    EXPECT_EQ(record["category"], "bear");
    EXPECT_EQ(record["iscrowd"], Json::array({0}));
    EXPECT_EQ(record["id"].get<std::string>().size(), 22u);
    record.erase("id");
    records.push_back(std::move(record));
  }
  return records;
}

TEST(ExtractObjectsFromMask, Shapes) {
  // A blank mask has no objects.
  EXPECT_TRUE(objects_of(odp::testing::blank_mask()).empty());

  // A single pixel at (10, 20) gives box [10, 20, 1, 1], center (10.5, 20.5), area 1.0 and no
  // polygon.
  const Json pixel = objects_of(odp::testing::single_pixel_mask());
  ASSERT_EQ(pixel.size(), 1u);
  EXPECT_EQ(pixel[0].dump(),
            R"({"bbox":[10,20,1,1],"width":1,"height":1,"center":[10.5,20.5],"area":1.0,)"
            R"("category":"bear","segmentation":[],"masks":[],"iscrowd":[0],"visibility":1.0,)"
            R"("confidence":1.0})");

  // Four corners: kept as a polygon.
  const Json rectangle = objects_of(odp::testing::rectangle_mask());
  ASSERT_EQ(rectangle.size(), 1u);
  EXPECT_EQ(rectangle[0]["bbox"], Json::array({5, 8, 10, 10}));
  EXPECT_EQ(rectangle[0]["area"], 100.0);
  EXPECT_EQ(rectangle[0]["segmentation"], Json::parse("[[5,8,5,17,14,17,14,8]]"));

  // Two blobs of one value make one object. The box spans both, so the center is (2 + 42/2, 2 +
  // 32/2) = (23, 18), and the segmentation holds one polygon for each blob.
  const Json blobs = objects_of(odp::testing::two_blobs_mask());
  ASSERT_EQ(blobs.size(), 1u);
  EXPECT_EQ(blobs[0]["bbox"], Json::array({2, 2, 42, 32}));
  EXPECT_EQ(blobs[0]["center"], Json::array({23.0, 18.0}));
  EXPECT_EQ(blobs[0]["area"], 32.0);
  EXPECT_EQ(blobs[0]["segmentation"].size(), 2u);

  // The box covers 20 by 20 = 400 pixels but the area is 300, so the hole is not counted, while
  // the segmentation keeps only the outer outline.
  const Json ring = objects_of(odp::testing::ring_mask());
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0]["bbox"], Json::array({20, 10, 20, 20}));
  EXPECT_EQ(ring[0]["area"], 300.0);
  EXPECT_EQ(ring[0]["segmentation"], Json::parse("[[20,10,20,29,39,29,39,10]]"));

  // Two different non-zero values give two separate objects.
  const Json values = objects_of(odp::testing::values_3_and_255_mask());
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0]["bbox"], Json::array({0, 0, 4, 4}));
  EXPECT_EQ(values[1]["bbox"], Json::array({50, 40, 4, 4}));

  // An unreadable path throws ValueError naming that path.
  try {
    davis::extract_objects_from_mask("/nowhere/m.png");
    ADD_FAILURE();
  } catch (const odp::ValueError& error) {
    EXPECT_STREQ(error.what(), "Failed to load mask image from /nowhere/m.png");
  }
}

// Gives each test the add, file and paths helpers of DatasetTree.
class DavisTree : public ::testing::Test, protected DatasetTree {};

TEST_F(DavisTree, MasksRenamedReadAndCounted) {
  add("Annotations/train/bear/00000.png", odp::testing::mask_png(odp::testing::rectangle_mask()));
  add("Annotations/val/bear/00012_bear.png", odp::testing::mask_png(odp::testing::blank_mask()));
  add("Annotations/train/bear/00003.PNG", odp::testing::mask_png(odp::testing::ring_mask()));
  add("Annotations/train/my_video/00001.png",
      odp::testing::mask_png(odp::testing::two_blobs_mask()));
  add("Annotations/train/bear/mask_00004.png", odp::testing::mask_png(odp::testing::ring_mask()));
  add("ImageSets/train.txt", "bear\n");
  add("JPEGImages/train/bear/00000.jpg", "frame");
  LogCapture logs;
  const davis::DavisDetails details = davis::get_davis_annotations(paths());
  EXPECT_TRUE(fs::exists(file("Annotations/train/bear/00000_bear.png")));
  EXPECT_TRUE(fs::exists(file("Annotations/val/bear/00012_bear.png")));
  EXPECT_TRUE(fs::exists(file("Annotations/train/bear/00003_bear.PNG")));
  EXPECT_TRUE(logs.contains(spdlog::level::err, "mask_00004_bear.png"));
  EXPECT_EQ(logs.count(spdlog::level::warn,
                       "Skipping my_video with frame 1, not found in dataset splits."),
            1u);

  const Json videos = details.videos_json();
  ASSERT_EQ(videos.size(), 2u);
  const Json& bear = videos["bear"];
  EXPECT_EQ(bear["sequence_name"], "bear");
  EXPECT_TRUE(bear["splitType"].is_null());
  EXPECT_EQ(bear["frame_rate"], 30);
  EXPECT_EQ(bear["video_height"], 48);
  EXPECT_EQ(bear["video_width"], 64);
  std::vector<std::string> frames;
  for (const auto& [key, list] : bear["annotation"].items()) frames.push_back(key);
  EXPECT_EQ(frames, (std::vector<std::string>{"0", "12", "3"}));
  EXPECT_TRUE(bear["annotation"]["12"].empty());
  EXPECT_EQ(bear["annotation"]["3"][0]["area"], 300.0);
  EXPECT_EQ(details.video_counts.to_json().dump(),
            R"({"bear":{"train":3,"test":0,"val":0,"unassigned":0,"total":3},)"
            R"("my_video":{"train":0,"test":0,"val":0,"unassigned":1,"total":1}})");
}

TEST_F(DavisTree, ManyThreadsMergeAgainstOneDetailsMap) {
  add("Annotations/train/bear/00000.png", odp::testing::mask_png(odp::testing::rectangle_mask()));
  add("Annotations/train/bear/00001.png", odp::testing::mask_png(odp::testing::ring_mask()));
  add("Annotations/val/cow/00000.png", odp::testing::mask_png(odp::testing::two_blobs_mask()));
  const davis::DavisDetails details = davis::get_davis_annotations(paths());
  const std::string before = details.videos_json().dump();

  // Item n: bear's frames under train or test, cow's frame under val; a
  // frame without objects and one of no known video beside them.
  const auto item_of = [&](int n) {
    // n % 3 cycles the splits: n = 4 is test, n = 5 is val.
    const std::string split = n % 3 == 0 ? "train" : n % 3 == 1 ? "test" : "val";
    const std::string video = split == "val" ? "cow" : "bear";
    // The split and video come from the frame's path, even inside an address whose query holds a
    // slash. Frame "7" has no mask, and elk is no known video.
    return frames_item(
        std::to_string(n),
        {{"0", frame_at("https://s/JPEGImages/" + split + "/" + video + "/00000.jpg?q=a/b")},
         {"7", frame_at("JPEGImages/" + split + "/" + video + "/00007.jpg")},
         {"1", frame_at("JPEGImages/" + split + "/elk/00001.jpg")}});
  };
  std::vector<Json> results(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      Json merged = Json::array();
      for (int round = 0; round < 50; ++round) {
        Json batch = Json::array();
        for (int n = t * 5; n < t * 5 + 5; ++n) batch.push_back(item_of(n));
        // Each round merges against the same shared details; only the last round's result is kept.
        merged = davis::add_davis_dataset_items_details(std::move(batch), details);
      }
      results[t] = std::move(merged);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Merging from four threads leaves the shared details unchanged.
  EXPECT_EQ(details.videos_json().dump(), before);
  for (int t = 0; t < 4; ++t) {
    ASSERT_EQ(results[t].size(), 5u);
    for (const Json& entry : results[t]) {
      const Json& item = entry["sample_details"];
      const int n = std::stoi(item["_id"].get<std::string>());
      const std::string split = n % 3 == 0 ? "train" : n % 3 == 1 ? "test" : "val";
      EXPECT_EQ(item["splitType"], split) << n;
      EXPECT_EQ(item["sequence_name"], split == "val" ? "cow" : "bear");
      EXPECT_EQ(entry["is_complete"], true);
      const Json& frames = item["fileInfoResponse"][0]["frames"];
      EXPECT_EQ(frames["0"]["annotations"][0]["category"], item["sequence_name"]);
      // A frame without a mask gets no "annotations" key.
      EXPECT_FALSE(frames["7"].contains("annotations"));
    }
  }
}

// The mask sits outside any split folder and has no objects. No item comes out: one whose frame
// has no objects, one with no folder, one with no location, and one with no frames list. The two
// frames without a usable folder each log a warning. Empty details also yield nothing.
TEST_F(DavisTree, ItemsWithoutAnnotatedFramesAreLeftOut) {
  add("Annotations/bear/00000.png", odp::testing::mask_png(odp::testing::blank_mask()));
  const davis::DavisDetails details = davis::get_davis_annotations(paths());
  LogCapture logs;
  Json batch = Json::array({
      frames_item("empty frame", {{"0", frame_at("x/bear/00000.jpg")}}),
      frames_item("no folder", {{"0", frame_at("00000.jpg")}}),
      frames_item("no location", {{"0", Json::object()}}),
      {{"_id", "single object"}, {"fileInfoResponse", Json::object()}},
  });
  EXPECT_TRUE(davis::add_davis_dataset_items_details(batch, details).empty());
  EXPECT_EQ(logs.count(spdlog::level::warn, "Could not extract video identifier"), 2u);
  EXPECT_TRUE(davis::add_davis_dataset_items_details(batch, davis::DavisDetails{}).empty());
}

}  // namespace
