// The clip-level reader: the records and counts of a quirky file, and a table
// of files that are skipped or lose one video.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "format_readers/coco_clip_import/coco_clip_import.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace clip = orvane_data_processing::coco_clip_import;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::ScopedCurrentFolder;
using odp::testing::TempDir;
using testing::ElementsAre;

namespace {

// The record as written, without the annotations' fresh ids.
Json written(const clip::ClipVideoDetails& details) {
  // `to_json` maps each frame to its list of records. Each id must be 22 characters and is removed
  // because it is new on every run.
  Json record = details.to_json();
  for (auto& [frame, records] : record["annotation"].items()) {
    for (Json& annotation : records) {
      EXPECT_EQ(annotation["id"].get<std::string>().size(), 22u);
      annotation.erase("id");
    }
  }
  return record;
}

// Keys are returned in the map's iteration order, which the tests check against the order of the
// file.
std::vector<std::string> keys_of(const clip::ClipVideosDetails& details) {
  std::vector<std::string> keys;
  for (const auto& [key, record] : details) keys.push_back(key);
  return keys;
}

// Video 1 has boxes at frame 17, some written as 1.0 or 17.0, and a three-number box at frame 3.
// Video 2's fps is the string "25" and video 3's is "fast". Annotations also point at video 99,
// have a null frame, or are a bare string.
constexpr const char* kQuirks = R"({
  "videos": [
    {"id": 1, "file_name": "clip_01.mp4", "fps": 5, "frames": 10, "duration": 2,
     "height": 48, "width": 64},
    {"id": 2, "file_name": "clip.part.mp4", "fps": "25", "frames": 3, "height": 10},
    {"id": 3, "file_name": "broken.mp4", "fps": "fast"}
  ],
  "categories": [{"id": 1, "name": "car"}, {"id": 2, "name": 7}, {"id": 4, "name": "idle"}],
  "annotations": [
    {"video_id": 1, "frame_id": 17, "bbox": [10, 20, 30, 40], "category_id": 1},
    {"video_id": 1, "frame_id": 3, "bbox": [1, 2, 3], "category_id": 1},
    {"video_id": 1.0, "frame_id": 17, "bbox": [0, 0, 2, 2], "category_id": 9,
     "iscrowd": [1, "x"], "area": 50},
    {"video_id": 2, "frame_id": 7, "bbox": [1, 1, 1, 1], "category_id": 2, "iscrowd": true,
     "segmentation": [[1, 2, 3, 4], "x"], "confidence": 0.5},
    {"video_id": 1, "frame_id": 17.0, "bbox": [5, 5, 5, 5], "category_id": 1, "iscrowd": null},
    {"video_id": 3, "frame_id": 0, "bbox": [1, 1, 1, 1], "category_id": 1},
    {"video_id": 99, "frame_id": 1, "bbox": [1, 1, 1, 1]},
    {"video_id": 1, "frame_id": null, "bbox": [1, 1, 1, 1]},
    "not an annotation"
  ]
})";

TEST(ClipVideosReader, BuildsOneRecordPerAnnotatedVideoWithItsFramesAndCounts) {
  TempDir dir;
  ScopedCurrentFolder here(dir.path());
  // The file starts with a UTF-8 byte order mark and is still read.
  odp::testing::write_file(dir.file("data/train.json"), "\xEF\xBB\xBF" + std::string(kQuirks));
  LogCapture logs;
  // The path data/train.json gives the split "train" and the frame folder "data/train/".
  const clip::ClipVideosResult result = clip::get_msococo_videos_details({"data/train.json"});

  // Video 3 is dropped because its fps is not a number. The two records left keep the order the
  // videos are listed in.
  ASSERT_THAT(keys_of(result.videos_details),
              ElementsAre("train/clip_01.mp4", "train/clip.part.mp4"));
  const Json first = written(*result.videos_details.find("train/clip_01.mp4"));
  // Frame 17 collects the 1.0 and 17.0 forms too. The first box has center (10+30/2, 20+40/2) =
  // (25, 40) and area 30*40 = 1200. The second box's unknown category 9 becomes "Unknown" and its
  // given area 50 replaces 2*2; its iscrowd [1, "x"] becomes [1.0, 0]. A null iscrowd gives [0].
  // Frame 3 is kept as an empty list because its three-number box is skipped.
  const Json expected_first = Json::parse(R"({
    "splitType": "train", "file_name": "clip_01.mp4", "file_location": "data/train/clip_01.mp4",
    "fps": 5.0, "total_frames": 10, "duration_seconds": 2.0,
    "annotation": {
      "17": [
        {"frame_id": 17, "file_name": "clip_01_17.jpg", "file_location": "data/train/clip_01_17.jpg",
         "segmentation": [], "isCrowd": [0.0], "confidence": 0.0, "bbox": [10.0, 20.0, 30.0, 40.0],
         "height": 40.0, "width": 30.0, "center": [25.0, 40.0], "area": 1200.0, "category": "car",
         "masks": []},
        {"frame_id": 17, "file_name": "clip_01_17.jpg", "file_location": "data/train/clip_01_17.jpg",
         "segmentation": [], "isCrowd": [1.0, 0], "confidence": 0.0, "bbox": [0.0, 0.0, 2.0, 2.0],
         "height": 2.0, "width": 2.0, "center": [1.0, 1.0], "area": 50.0, "category": "Unknown",
         "masks": []},
        {"frame_id": 17, "file_name": "clip_01_17.jpg", "file_location": "data/train/clip_01_17.jpg",
         "segmentation": [], "isCrowd": [0], "confidence": 0.0, "bbox": [5.0, 5.0, 5.0, 5.0],
         "height": 5.0, "width": 5.0, "center": [7.5, 7.5], "area": 25.0, "category": "car",
         "masks": []}],
      "3": []},
    "video_height": 48, "video_width": 64})");
  // `dump(1)` prints the record readably if the test fails.
  EXPECT_EQ(first, expected_first) << first.dump(1);

  // No width: no sizes at all; only the last extension leaves the frame names.
  const Json second = written(*result.videos_details.find("train/clip.part.mp4"));
  // A height of 10 without a width writes neither size.
  EXPECT_FALSE(second.contains("video_height"));
  EXPECT_FALSE(second.contains("video_width"));
  // The string "25" is read as the number 25.0.
  EXPECT_EQ(second["fps"], 25.0);
  const Json& record = second["annotation"]["7"][0];
  EXPECT_EQ(record["file_name"], "clip.part_7.jpg");
  // `segmentation` keeps only the all-number polygon, as floats, while `masks` keeps the raw
  // value, including the "x".
  EXPECT_EQ(record["segmentation"], Json::parse("[[1.0, 2.0, 3.0, 4.0]]"));
  EXPECT_EQ(record["masks"], Json::parse(R"([[1, 2, 3, 4], "x"])"));
  // `iscrowd: true` becomes [1.0], and the confidence 0.5 is kept as given.
  EXPECT_EQ(record["isCrowd"], Json::parse("[1.0]"));
  EXPECT_EQ(record["confidence"], 0.5);
  // The numeric category name 7 is turned into the string "7".
  EXPECT_EQ(record["category"], "7");

  // A rate that is no number drops its video only; its counted boxes stay.
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Error processing video annotation: "));
  // Nothing in this file is reported as a missing annotation.
  EXPECT_TRUE(result.missing_annotations.empty());
  // The argument fixes the column order. "idle" gets a row of zeros although no box uses it,
  // "Unknown" counts the category-9 box, and "7" counts video 2's box.
  EXPECT_EQ(result.classwise_stats.to_json({"train", "test", "val", "unassigned"}), Json::parse(R"({
    "car": {"train": 2, "test": 0, "val": 0, "unassigned": 0, "total": 2},
    "7": {"train": 1, "test": 0, "val": 0, "unassigned": 0, "total": 1},
    "idle": {"train": 0, "test": 0, "val": 0, "unassigned": 0, "total": 0},
    "Unknown": {"train": 1, "test": 0, "val": 0, "unassigned": 0, "total": 1}})"));
  // Both records are counted as complete.
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Complete videos: 2"));
}

TEST(ClipVideosReader, SkipsBadFilesAndMergesVideosListedAgain) {
  TempDir dir;
  ScopedCurrentFolder here(dir.path());
  // Each file below lists this same a.mp4 through the `file` lambda, with only the annotations
  // changed.
  const std::string video = R"({"id": 1, "file_name": "a.mp4", "fps": 5, "frames": 4})";
  const auto file = [&](const char* annotations) {
    return std::string(R"({"videos": [)") + video +
           R"(], "categories": [{"id": 1, "name": "car"}], "annotations": )" + annotations + "}";
  };
  // An empty file fails as invalid JSON.
  odp::testing::write_file(dir.file("d/empty_train.json"), "");
  // An empty annotations list counts as missing.
  odp::testing::write_file(dir.file("d/none_train.json"), file("[]"));
  // A video without "file_name" fails the file with "'name'".
  odp::testing::write_file(dir.file("d/nameless_train.json"),
                           R"({"videos": [{"id": 1}], "categories": [{"id": 1}],
                               "annotations": [{"video_id": 1, "frame_id": 0}]})");
  // The byte after the quote is not valid UTF-8, so decoding fails.
  odp::testing::write_file(dir.file("d/latin1_train.json"), "{\"videos\": \"\xe9\"}");
  // A top-level array is not an object and fails the file.
  odp::testing::write_file(dir.file("d/list_train.json"), "[1, 2]");
  // Segmentations of both kinds in both files: the merged record keeps each
  // box's own.
  odp::testing::write_file(
      dir.file("d/a_train.json"),
      file(R"([{"video_id": 1, "frame_id": 2, "bbox": [0, 0, 1, 1], "category_id": 1,
                "segmentation": [[1, 2, 3, 4]]},
               {"video_id": 1, "frame_id": 4, "bbox": [0, 0, 1, 1], "category_id": 1,
                "segmentation": "a"}])"));
  // b_train annotates frame 2 again and frame 3 with a dict segmentation.
  odp::testing::write_file(
      dir.file("d/b_train.json"),
      file(R"([{"video_id": 1, "frame_id": 2, "bbox": [0, 0, 2, 2], "category_id": 1,
                "segmentation": [[5.5, 6], [7, 8]]},
              {"video_id": 1, "frame_id": 3, "bbox": [0, 0, 3, 3], "category_id": 1,
               "segmentation": {"counts": "b"}}])"));
  // The same video under a val file gets its own key instead of merging.
  odp::testing::write_file(
      dir.file("d/c_val.json"),
      file(R"([{"video_id": 1, "frame_id": 2, "bbox": [0, 0, 4, 4], "category_id": 1}])"));

  LogCapture logs;
  // The missing file comes first, and each later file is still tried.
  const clip::ClipVideosResult result = clip::get_msococo_videos_details(
      {"d/missing_train.json", "d/empty_train.json", "d/none_train.json", "d/nameless_train.json",
       "d/latin1_train.json", "d/list_train.json", "d/a_train.json", "d/b_train.json",
       "d/c_val.json"});

  // Each bad file logs one error and is skipped; the files after it are still read.
  const std::pair<spdlog::level::level_enum, const char*> expected_lines[] = {
      {spdlog::level::err, "File not found: d/missing_train.json"},
      {spdlog::level::err, "Invalid JSON in d/empty_train.json: "},
      {spdlog::level::err, "Missing videos or annotations in d/none_train.json"},
      {spdlog::level::err, "Error processing file d/nameless_train.json: 'name'"},
      {spdlog::level::err, "Error processing file d/latin1_train.json: 'utf-8' codec"},
      {spdlog::level::err, "Error processing file d/list_train.json: "},
  };
  for (const auto& [level, line] : expected_lines) EXPECT_TRUE(logs.contains(level, line)) << line;

  // a_train and b_train merge into "train/a.mp4", and c_val stays a separate "val/a.mp4".
  ASSERT_THAT(keys_of(result.videos_details), ElementsAre("train/a.mp4", "val/a.mp4"));
  const Json merged = written(*result.videos_details.find("train/a.mp4"));
  // Frame 2 holds a's box (width 1) before b's (width 2), following the order of the list.
  ASSERT_EQ(merged["annotation"]["2"].size(), 2u);
  EXPECT_EQ(merged["annotation"]["2"][0]["width"], 1.0);
  EXPECT_EQ(merged["annotation"]["2"][1]["width"], 2.0);
  EXPECT_EQ(merged["annotation"]["3"][0]["width"], 3.0);
  // Each box keeps its own raw segmentation in `masks` after the merge.
  EXPECT_EQ(merged["annotation"]["2"][0]["masks"], Json::parse("[[1, 2, 3, 4]]"));
  EXPECT_EQ(merged["annotation"]["2"][1]["masks"], Json::parse("[[5.5, 6], [7, 8]]"));
  // The lists of numbers become floats, 6 becoming 6.0.
  EXPECT_EQ(merged["annotation"]["2"][1]["segmentation"], Json::parse("[[5.5, 6.0], [7.0, 8.0]]"));
  EXPECT_EQ(merged["annotation"]["3"][0]["masks"], Json::parse(R"({"counts": "b"})"));
  // A dict segmentation leaves `segmentation` empty but stays in `masks`.
  EXPECT_EQ(merged["annotation"]["3"][0]["segmentation"], Json::array());
  EXPECT_EQ(merged["annotation"]["4"][0]["masks"], "a");
  EXPECT_EQ(written(*result.videos_details.find("val/a.mp4"))["file_location"], "d/val/a.mp4");
  // Train's 4 is two boxes from a and two from b; val's 1 is c's box.
  EXPECT_EQ(result.classwise_stats.to_json()["car"],
            Json::parse(R"({"train": 4, "val": 1, "test": 0, "unassigned": 0, "total": 5})"));
}

TEST(ClipVideosReader, GroupsInterleavedVideosInFileOrderAndKeepsRecordsThroughMoves) {
  // Two videos listed alternately, every frame coming back after all the
  // others: each frame's boxes lie far apart in the file, and there are
  // enough of them to fill several blocks of the records' memory.
  constexpr int kFrames = 1000;
  constexpr int kRounds = 6;
  std::string annotations;
  // `box` numbers every annotation and becomes its bbox x, so each record's position can be
  // checked later.
  int box = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int frame = 0; frame < kFrames; ++frame) {
      for (int video = 1; video <= 2; ++video, ++box) {
        // A comma is added before every box except the first.
        annotations += std::string(box ? "," : "") + R"({"video_id": )" + std::to_string(video) +
                       R"(, "frame_id": )" + std::to_string(frame) + R"(, "bbox": [)" +
                       std::to_string(box) + R"(, 0, 1, 1], "category_id": 1})";
      }
    }
  }
  TempDir dir;
  ScopedCurrentFolder here(dir.path());
  const std::string videos = R"("videos": [{"id": 1, "file_name": "a.mp4"},
                                            {"id": 2, "file_name": "b.mp4"}])";
  odp::testing::write_file(dir.file("many_train.json"),
                           "{" + videos + R"(, "categories": [{"id": 1, "name": "car"}],
                              "annotations": [)" +
                               annotations + "]}");
  // The val file has no categories and a single box.
  odp::testing::write_file(dir.file("few_val.json"), "{" + videos + R"(, "annotations": [
      {"video_id": 1, "frame_id": 5, "bbox": [0, 0, 1, 1]}]})");

  LogCapture logs;
  // Moved over a map with records of its own, which go first.
  clip::ClipVideosDetails details =
      clip::get_msococo_videos_details({"few_val.json"}).videos_details;
  {
    // The inner scope ends `result`, so `details` must own the records it took by the move.
    clip::ClipVideosResult result = clip::get_msococo_videos_details({"many_train.json"});
    details = std::move(result.videos_details);
  }

  // After the move only the train records remain, in the order they are listed.
  ASSERT_THAT(keys_of(details), ElementsAre("train/a.mp4", "train/b.mp4"));
  for (int video = 1; video <= 2; ++video) {
    const clip::ClipVideoDetails& record =
        *details.find(video == 1 ? "train/a.mp4" : "train/b.mp4");
    // Every frame appears once, however often it comes back in the file.
    ASSERT_EQ(record.annotation.size(), std::size_t{kFrames});
    int frame = 0;
    // Keys follow the order frames first appear: "0", "1", ... "999". Sorting the strings would
    // instead put "10" before "2".
    for (const auto& [key, records] : record.annotation) {
      ASSERT_EQ(key, std::to_string(frame));
      ASSERT_EQ(records.size(), std::size_t{kRounds});
      for (int round = 0; round < kRounds; ++round) {
        // For round r, frame f and video v, x = (r*1000 + f)*2 + v - 1. For example, round 1,
        // frame 5, video 2 gives 1005*2 + 1 = 2011, so the records stay in file order.
        EXPECT_EQ(records[round].bbox[0], (round * kFrames + frame) * 2 + video - 1);
        EXPECT_EQ(records[round].category, "car");
      }
      ++frame;
    }
  }
}

TEST(ClipVideosReader, AnEmptyListReadsNothing) {
  LogCapture logs;
  const clip::ClipVideosResult result = clip::get_msococo_videos_details({});
  EXPECT_TRUE(result.videos_details.empty());
  EXPECT_TRUE(result.classwise_stats.empty());
  // An empty list logs exactly these two lines, in this order.
  EXPECT_THAT(logs.lines(), ElementsAre("info: Processing 0 video annotation files",
                                        "error: No annotation files provided"));
}

}  // namespace
