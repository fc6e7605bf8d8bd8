// The MOT reader over a dataset tree (renaming, pairing, counting) and the
// merge of its details into video items.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "format_readers/mot_track_import/mot_track_import.hpp"
#include "support/dataset_tree.hpp"
#include "support/log_capture.hpp"
#include "support/video_items.hpp"

namespace odp = orvane_data_processing;
namespace mot = odp::format_readers::mot_track_import;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::DatasetTree;
using odp::testing::frame_at;
using odp::testing::frames_item;
using odp::testing::LogCapture;

namespace {

// Builds a seqinfo.ini text. Its name line is ignored, since the tests expect each sequence to be
// named after its folder.
std::string seqinfo(int frames, int rate = 30, int width = 64, int height = 48) {
  return "[Sequence]\nname=ignored\nframeRate=" + std::to_string(rate) +
         "\nseqLength=" + std::to_string(frames) + "\nimWidth=" + std::to_string(width) +
         "\nimHeight=" + std::to_string(height) + "\n";
}

// DatasetTree provides add, file and paths over a temporary folder.
class MotTree : public ::testing::Test, protected DatasetTree {};

TEST_F(MotTree, PairsByPathAndCountsDistinctObjects) {
  // Track 1 (person) on frames 1-3, track 2 both person and car, a box on
  // frame 9 beyond the sequence's 5 frames.
  add("train/city_walk/seqinfo.ini", seqinfo(5));
  // The fields are frame, track, x, y, width, height, confidence, class and visibility. Frame 2
  // carries three boxes: track 1 as person, and track 2 as both person and car.
  add("train/city_walk/gt/gt.txt",
      "1,1,0,0,10,10,1,person,1\n2,1,1,1,10,10,1,person,1\n3,1,2,2,10,10,1,person,1\n"
      "2,2,5,5,4,4,1,person,1\n2,2,5,5,4,4,1,car,1\n9,3,0,0,1,1,1,person,1\n");
  // Renamed on the user's side ("_train_" for every split): still test/seqB.
  add("test/seqB/seqinfo_train_seqB.ini", seqinfo(2, 25));
  add("test/seqB/gt/gt_train_seqB.txt", "1,4,0,0,2,2,1,car,1\n");
  // Names that are not the usual ones: read by their place, split "train".
  add("train/X/seqinfo_night.ini", seqinfo(1));
  add("train/X/gt/gt_night.txt", "1,1,0,0,1,1,1,bike,1\n");
  add("val/caps/SEQINFO.INI", seqinfo(1));
  add("val/caps/gt/GT.TXT", "1,1,0,0,1,1,1,bike,1\n");
  add("train/city_walk/img1/000001.jpg", "frame");
  add("README.txt", "not a sequence file");

  LogCapture logs;
  const mot::MotDetails details = mot::get_mot_annotations(paths());
  // README.txt sits at the root, outside train, val and test. It draws a warning and is neither
  // renamed nor removed.
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "outside every split folder"));
  EXPECT_TRUE(fs::exists(file("README.txt")));
  // A name that already ends in "_train_seqB" still gets the suffix for its real split and
  // sequence appended.
  EXPECT_TRUE(fs::exists(file("test/seqB/gt/gt_train_seqB_test_seqB.txt")));
  EXPECT_TRUE(fs::exists(file("train/city_walk/gt/gt_train_city_walk.txt")));

  std::vector<std::string> names;
  for (const auto& [name, record] : details.videos) names.push_back(name);
  // The expected order is not sorted by name ("X" before "caps").
  EXPECT_EQ(names, (std::vector<std::string>{"city_walk", "seqB", "X", "caps"}));

  const Json city = details.videos.find("city_walk")->to_json();
  EXPECT_EQ(city["splitType"], "train");
  EXPECT_EQ(city["total_frames"], 5);
  // The duration is total frames over rate: 5 / 30.
  EXPECT_EQ(city["duration_seconds"], 5.0 / 30.0);
  EXPECT_EQ(city["video_height"], 48);
  // There are keys for frames 1 through 5 only. Frame 5 has no boxes, and frame 9 lies beyond
  // seqLength, so its box is dropped.
  ASSERT_EQ(city["annotation"].size(), 5u);
  // Frame 2 has track 1 (person) plus track 2 as both person and car, giving three boxes.
  EXPECT_EQ(city["annotation"]["2"].size(), 3u);
  EXPECT_TRUE(city["annotation"]["5"].empty());
  EXPECT_FALSE(city["annotation"].contains("9"));
  // The expected location is built under the gt folder's img1, not under the sequence folder's
  // img1.
  EXPECT_EQ(city["annotation"]["1"][0]["file_location"],
            file("train/city_walk/gt/img1/000001.jpg"));
  EXPECT_EQ(details.videos.find("seqB")->split_type, "test");
  EXPECT_EQ(details.videos.find("X")->split_type, "train");

  // person is 2 (tracks 1 and 2); track 3's only box is on frame 9 and is not counted. car is
  // counted once in train and once in test.
  EXPECT_EQ(details.class_stats.to_json().dump(),
            R"({"person":{"train":2,"test":0,"val":0,"unassigned":0,"total":2},)"
            R"("car":{"train":1,"test":1,"val":0,"unassigned":0,"total":2},)"
            R"("bike":{"train":1,"test":0,"val":1,"unassigned":0,"total":2}})");
}

// The sequences fail for different reasons: a frame rate of 0, a key before any section, a section
// missing its keys, and no seqinfo at all. Only "good" is imported.
TEST_F(MotTree, UnusableSequencesAreSkippedTheRestImports) {
  add("train/zero/seqinfo.ini", seqinfo(3, 0));
  add("train/zero/gt/gt.txt", "1,1,0,0,1,1,1,a,1\n");
  add("train/syntax/seqinfo.ini", "frameRate=3\n[Sequence]\n");
  add("train/syntax/gt/gt.txt", "1,1,0,0,1,1,1,a,1\n");
  add("train/empty/seqinfo.ini", "[Sequence]\nname=x\n");
  add("train/empty/gt/gt.txt", "1,1,0,0,1,1,1,a,1\n");
  add("train/lonely/gt/gt.txt", "1,1,0,0,1,1,1,a,1\n");
  add("train/good/seqinfo.ini", seqinfo(1));
  add("train/good/gt/gt.txt", "1,1,0,0,1,1,1,a,1\n");
  LogCapture logs;
  const mot::MotDetails details = mot::get_mot_annotations(paths());
  ASSERT_EQ(details.videos.size(), 1u);
  EXPECT_NE(details.videos.find("good"), nullptr);
  for (const char* skipped :
       {"seqinfo_train_zero.ini", "seqinfo_train_syntax.ini", "seqinfo_train_empty.ini"}) {
    // The errors name the renamed seqinfo files, which shows that renaming happens before parsing.
    EXPECT_TRUE(logs.contains(spdlog::level::err, skipped)) << skipped;
  }
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Missing seqinfo.ini for lonely (train)"));
  // The skipped sequences add nothing to the class counts.
  EXPECT_EQ(details.class_stats.get("a", "total"), 1);
}

// When a sequence name appears under two splits, each video is keyed "split/name" and the bare
// name is absent.
TEST_F(MotTree, ANameInTwoSplitsIsKeptUnderEach) {
  add("train/dup/seqinfo.ini", seqinfo(1));
  add("train/dup/gt/gt.txt", "1,1,0,0,1,1,1,a,1\n");
  add("val/dup/seqinfo.ini", seqinfo(1));
  add("val/dup/gt/gt.txt", "1,1,0,0,2,2,1,a,1\n");
  LogCapture logs;
  const mot::MotDetails details = mot::get_mot_annotations(paths());
  ASSERT_NE(details.videos.find("train/dup"), nullptr);
  ASSERT_NE(details.videos.find("val/dup"), nullptr);
  EXPECT_EQ(details.videos.find("dup"), nullptr);
  // The warning is logged once for each occurrence.
  EXPECT_EQ(logs.count(spdlog::level::warn, "is met in several splits"), 2u);

  // Each frame finds the video of its own split folder.
  Json batch = Json::array();
  for (const std::string split : {"val", "train"}) {
    batch.push_back(frames_item(
        split, {{"1", frame_at("https://h/o/" + split + "/dup/img1/000001.jpg?sig=a/b")}}));
  }
  const Json merged = mot::add_mot_dataset_items_details(batch, details);
  ASSERT_EQ(merged.size(), 2u);
  const auto box_of = [](const Json& entry) {
    return entry["sample_details"]["fileInfoResponse"][0]["frames"]["1"]["annotations"][0]["bbox"];
  };
  // The val item comes first in the batch and gets val's 2×2 box; merged keeps the batch order.
  EXPECT_EQ(box_of(merged[0]), Json::array({0.0, 0.0, 2.0, 2.0}));
  EXPECT_EQ(merged[0]["sample_details"]["splitType"], "val");
  EXPECT_EQ(box_of(merged[1]), Json::array({0.0, 0.0, 1.0, 1.0}));
}

// The identifier is the folder two levels above the file; a query string is ignored. Fewer levels
// give "". An empty path gives no value at all. In "a/b/c/" the trailing slash leaves an empty
// file name, so "b" is returned.
TEST(ExtractVideoIdentifier, FolderTwoLevelsAboveTheFile) {
  EXPECT_EQ(mot::extract_video_identifier("data/train/seq01/img1/000001.jpg"), "seq01");
  EXPECT_EQ(mot::extract_video_identifier("https://b.s3/train/seq01/img1/000001.jpg?X=a/b/c"),
            "seq01");
  EXPECT_EQ(mot::extract_video_identifier("img1/000001.jpg"), "");
  EXPECT_EQ(mot::extract_video_identifier("000001.jpg"), "");
  EXPECT_EQ(mot::extract_video_identifier("/img1/000001.jpg"), "");
  EXPECT_EQ(mot::extract_video_identifier("a/b/c/"), "b");
  EXPECT_EQ(mot::extract_video_identifier(""), std::nullopt);
}

TEST_F(MotTree, MergeKeepsOnlyItemsWithAnnotatedFrames) {
  add("train/seq/seqinfo.ini", seqinfo(3));
  // The box has x 1, y 2, width 3 and height 4, so its area is 3 × 4 = 12. Its id joins track and
  // frame: "7_2".
  add("train/seq/gt/gt.txt", "2,7,1,2,3,4,0.5,cat,1\n");
  const mot::MotDetails details = mot::get_mot_annotations(paths());
  Json unknown = frames_item("c", {{"1", frame_at("x/train/other/img1/000001.jpg")},
                                   {"2", frame_at("000002.jpg")},
                                   {"3", Json::object()}});
  // A second fileInfoResponse entry whose frames is not a map.
  unknown["fileInfoResponse"].push_back({{"frames", "not a map"}});
  Json batch = Json::array({
      // Frame 2 annotated; frame 1 matched without boxes; 00002 is no key of the reader's.
      frames_item("a", {{"1", frame_at("x/train/seq/img1/000001.jpg")},
                        {"2", frame_at("x/train/seq/img1/000002.jpg")},
                        {"00002", frame_at("x/train/seq/img1/000002.jpg")}}),
      // Matched, yet no annotated frame: video fields written, item left out.
      frames_item("b", {{"3", frame_at("x/train/seq/img1/000003.jpg")}}),
      // Unknown video, no folder, no location, no frames map, no fileInfoResponse.
      unknown,
      {{"_id", "d"}},
  });
  LogCapture logs;
  const Json merged = mot::add_mot_dataset_items_details(batch, details);
  // Only "a" has a frame with boxes, so it is the only item kept.
  ASSERT_EQ(merged.size(), 1u);
  const Json& item = merged[0]["sample_details"];
  EXPECT_EQ(item["_id"], "a");
  EXPECT_EQ(merged[0]["is_complete"], true);
  EXPECT_EQ(item["sequence_name"], "seq");
  EXPECT_EQ(item["video_width"], 64);
  const Json& frames = item["fileInfoResponse"][0]["frames"];
  // Frame 1 matched a reader frame with no boxes, so no annotations key is added. "00002" is not a
  // reader key.
  EXPECT_FALSE(frames["1"].contains("annotations"));
  EXPECT_FALSE(frames["00002"].contains("annotations"));
  const Json& box = frames["2"]["annotations"][0];
  EXPECT_EQ(box["id"], "7_2");
  EXPECT_EQ(box["category"], "cat");
  EXPECT_EQ(box["area"], 12.0);
  // The missing-frame warning is logged once, for the frame key "00002".
  EXPECT_EQ(logs.count(spdlog::level::warn, "not found in frames_details"), 1u);
  EXPECT_EQ(logs.count(spdlog::level::warn, "Could not extract video identifier"), 2u);

  EXPECT_TRUE(mot::add_mot_dataset_items_details(Json::array(), details).empty());
  // An empty batch, or empty reader details, both give an empty result.
  EXPECT_TRUE(mot::add_mot_dataset_items_details(batch, mot::MotDetails{}).empty());
  // A fileInfoResponse entry that is a number throws, unlike a frames value that is not a map.
  EXPECT_THROW(
      mot::add_mot_dataset_items_details(Json::array({{{"fileInfoResponse", {1}}}}), details),
      odp::TypeError);
}

}  // namespace
