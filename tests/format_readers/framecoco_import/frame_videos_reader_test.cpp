// The frame-based reader: splits from file names, the records of a file,
// durations, box forms, crowd flags, missing frames and the counts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "format_readers/framecoco_import/framecoco_import.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace frames = orvane_data_processing::framecoco_import;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::ScopedCurrentFolder;
using odp::testing::TempDir;
using testing::ElementsAre;

namespace {

// A video "clips/cam1" of 8 frames at 2 per second, annotated on frames 4
// (twice) and 6, listed in the files given; plus an annotation of a video
// the file does not list.
std::string clip_file() {
  // The file holds deliberately uneven records: a three-number bbox, iscrowd as a list and as a
  // string, an empty bbox, an unknown category 5, and an annotation of an unlisted video 9.
  return R"({
    "categories": [{"id": 1, "name": "car"}],
    "videos": [{"id": 1, "file_name": "clips/cam1.mp4", "fps": 2, "width": 64, "height": 48,
                "frames": 8}],
    "annotations": [
      {"video_id": 1, "frame_id": 6, "category_id": 1, "bbox": [1, 2, 3], "iscrowd": [0, 1]},
      {"video_id": 9, "frame_id": 0, "category_id": 1},
      {"video_id": 1, "frame_id": 4, "category_id": 1, "bbox": [10, 20, 30, 40], "area": 7},
      {"video_id": 1, "frame_id": 4, "category_id": 5, "bbox": [], "iscrowd": "x",
       "segmentation": [[1, 2]]}]})";
}

// Each record's id is checked to be 22 characters and then removed, so the rest can be compared
// with fixed JSON.
Json without_ids(Json records) {
  for (Json& record : records) {
    EXPECT_EQ(record["id"].get<std::string>().size(), 22u);
    record.erase("id");
  }
  return records;
}

TEST(FrameVideosReader, SplitsComeFromTheFileNamesAndMetadataFilesAreSkipped) {
  TempDir dir;
  ScopedCurrentFolder here(dir.path());
  struct Case {
    const char* path;
    const char* split;  // nullptr: skipped
  };
  // Splits are read from the name regardless of case: "interval" gives val and "my_test" gives
  // test. A name with no split word gives unassigned. metadata.json is skipped, while
  // train_metadata.json is read as train.
  const Case cases[] = {
      {"data/TRAIN_videos.json", "train"},     {"data/train_metadata.json", "train"},
      {"data/interval.json", "val"},           {"data/my_test.json", "test"},
      {"data/annotations.json", "unassigned"}, {"data/metadata.json", nullptr}};
  for (const Case& c : cases) {
    // Files from earlier cases stay on disk, but each call reads only c.path.
    odp::testing::write_file(dir.file(c.path), clip_file());
    LogCapture logs;
    const frames::VideoAnnotations result = frames::get_video_mscoco_annotations({c.path});
    for (const std::string_view split : {"train", "val", "test", "unassigned"}) {
      const bool here_expected = c.split != nullptr && split == c.split;
      // The single video must land in the expected split and nowhere else; the skipped file yields
      // none.
      EXPECT_EQ(result.split(split)->size(), here_expected ? 1u : 0u) << c.path << " " << split;
    }
    EXPECT_EQ(logs.contains("Complete video sequences: 1"), c.split != nullptr) << c.path;
  }
  LogCapture logs;
  // A missing file is warned about, not thrown, and the counts are still logged.
  const frames::VideoAnnotations none = frames::get_video_mscoco_annotations({"data/none.json"});
  EXPECT_EQ(none.video_count(), 0u);
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Annotation file not found: data/none.json"));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Frames missing annotations: 0"));
}

TEST(FrameVideosReader, RecordsFramesWithDurationsBoxesAndCrowdFlags) {
  TempDir dir;
  ScopedCurrentFolder here(dir.path());
  // The file starts with a UTF-8 byte order mark, which the reader must get past.
  odp::testing::write_file(dir.file("data/train.json"), "\xEF\xBB\xBF" + clip_file());
  LogCapture logs;
  const frames::VideoAnnotations result = frames::get_video_mscoco_annotations({"data/train.json"});
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Video ID 9 not found in metadata."));
  const frames::FrameVideoDetails* video = result.split("train")->find("clips/cam1");
  ASSERT_NE(video, nullptr);
  Json record = video->to_json();
  std::vector<std::string> keys;
  for (const auto& [key, list] : record["annotation"].items()) keys.push_back(key);
  // Annotated frames come first, 4 before 6 even though the file lists 6 first. Every unannotated
  // frame from 0 to 7 follows.
  EXPECT_THAT(keys, ElementsAre("4", "6", "0", "1", "2", "3", "5", "7"));
  // The duration is frames / fps, here 8 / 2.
  EXPECT_EQ(record["duration_seconds"], 4.0);
  EXPECT_EQ(record["frame_rate"], 2);
  // The location is the annotation file's folder, then the video path without its extension, then
  // the frame file name.
  const std::string frame4 = "data/clips/cam1/clips/cam1_4.jpg";
  // A duration runs from this frame's time to the next annotation's. The first frame-4 record
  // gives [2.0, 2.0] because the next one is also frame 4. The second gives [2.0, 3.0], ending at
  // frame 6. The centre is (10 + 15, 20 + 20), and the given area 7 is kept. An empty bbox gives
  // zero sizes; a string iscrowd gives [0], while a missing one gives [0.0].
  EXPECT_EQ(without_ids(record["annotation"]["4"]), Json::parse(R"([
    {"segmentation": [], "order_id": 4, "file_name": "clips/cam1_4.jpg",
     "file_location": ")" + frame4 + R"(", "isCrowd": [0.0], "confidence": 0.0,
     "bbox": [10, 20, 30, 40], "height": 40, "width": 30, "center": [25.0, 40.0], "area": 7,
     "category": "car", "masks": [], "visibility": 1.0, "duration": [2.0, 2.0]},
    {"segmentation": [[1, 2]], "order_id": 4, "file_name": "clips/cam1_4.jpg",
     "file_location": ")" + frame4 + R"(", "isCrowd": [0], "confidence": 0.0,
     "bbox": [], "height": 0, "width": 0, "center": [], "area": 0.0,
     "category": "unknown", "masks": [], "visibility": 1.0, "duration": [2.0, 3.0]}])"));
  // A three-number bbox yields width 3, height 0 and no centre. Frame 6 is the last annotation, so
  // its duration runs to the video's end, 8 / 2 = 4.0.
  const Json& frame6 = record["annotation"]["6"][0];
  EXPECT_EQ(frame6["height"], 0);
  EXPECT_EQ(frame6["width"], 3);
  EXPECT_EQ(frame6["center"], Json::array());
  EXPECT_EQ(frame6["isCrowd"], Json::parse("[0.0, 1.0]"));
  EXPECT_EQ(frame6["duration"], Json::parse("[3.0, 4.0]"));
  EXPECT_EQ(record["annotation"]["0"], Json::array());

  // Each unannotated frame's location is listed as missing, in frame order.
  EXPECT_THAT(result.missing_annotations,
              ElementsAre("data/clips/cam1/clips/cam1_0.jpg", "data/clips/cam1/clips/cam1_1.jpg",
                          "data/clips/cam1/clips/cam1_2.jpg", "data/clips/cam1/clips/cam1_3.jpg",
                          "data/clips/cam1/clips/cam1_5.jpg", "data/clips/cam1/clips/cam1_7.jpg"));
  // Only annotations of listed videos are counted. car has 2, one on frame 4 and one on frame 6,
  // and category 5 is counted as unknown.
  EXPECT_EQ(result.classwise_stats.to_json(), Json::parse(R"({
    "car": {"train": 2, "val": 0, "test": 0, "unassigned": 0, "total": 2},
    "unknown": {"train": 1, "val": 0, "test": 0, "unassigned": 0, "total": 1}})"));
}

TEST(FrameVideosReader, ReadsFileNamesWithoutFolderAndRoundsDurations) {
  TempDir dir;
  ScopedCurrentFolder here(dir.path());
  odp::testing::write_file(dir.file("train.json"), R"({
    "categories": [{"id": 1, "name": "car"}],
    "videos": [{"id": 1, "file_name": "cam1.mp4", "fps": 30, "width": 4, "height": 4,
                "frames": 301}],
    "annotations": [{"video_id": 1, "frame_id": 7.0, "category_id": 1},
                    {"video_id": 1, "frame_id": 100, "category_id": 1}]})");
  const frames::VideoAnnotations result = frames::get_video_mscoco_annotations({"train.json"});
  const Json record = result.split("train")->find("cam1")->to_json();
  // The duration is 301 / 30, not rounded.
  EXPECT_EQ(record["duration_seconds"], 301.0 / 30.0);
  const Json& first = record["annotation"]["7.0"][0];
  // frame_id 7.0 keeps its text, so the key is "7.0" and the file name cam1_7.0.jpg. With no
  // folder in the annotation file's path, the location starts with "/".
  EXPECT_EQ(first["file_location"], "/cam1/cam1_7.0.jpg");
  // The durations are rounded to four places: 7 / 30 gives 0.2333 and 100 / 30 gives 3.3333.
  EXPECT_EQ(first["duration"], Json::parse("[0.2333, 3.3333]"));
  // 7.0 annotates frame 7: it is not reported missing, nor given a key "7".
  EXPECT_FALSE(record["annotation"].contains("7"));
  // Of 301 frames, two are annotated, leaving 299 missing.
  EXPECT_EQ(result.missing_annotations.size(), 299u);
}

TEST(FrameVideosReader, ABrokenFileFailsTheWholeCall) {
  TempDir dir;
  ScopedCurrentFolder here(dir.path());
  // The broken contents are: text that is not JSON, fps 0, a string frame_id, no frame count, a
  // huge frame count, a category without a name, and an annotation with only frame_id.
  const char* broken[] = {
      "not json",
      R"({"videos": [{"id": 1, "file_name": "a.mp4", "fps": 0, "width": 1, "height": 1,
          "frames": 2}], "annotations": [{"video_id": 1, "frame_id": 0, "category_id": 1}]})",
      R"({"videos": [{"id": 1, "file_name": "a.mp4", "fps": 1, "width": 1, "height": 1,
          "frames": 2}], "annotations": [{"video_id": 1, "frame_id": "0", "category_id": 1}]})",
      R"({"videos": [{"id": 1, "file_name": "a.mp4", "fps": 1, "width": 1, "height": 1}],
          "annotations": [{"video_id": 1, "frame_id": 0, "category_id": 1}]})",
      // More frames than any frame folder holds: refused, not listed as missing.
      R"({"videos": [{"id": 1, "file_name": "a.mp4", "fps": 1, "width": 1, "height": 1,
          "frames": 1000000000000}], "annotations": [{"video_id": 1, "frame_id": 0,
          "category_id": 1}]})",
      R"({"categories": [{"id": 1}]})",
      R"({"annotations": [{"frame_id": 0}]})",
  };
  for (const char* content : broken) {
    odp::testing::write_file(dir.file("train.json"), content);
    LogCapture logs;
    // The first file is missing, which alone only warns, but the broken second file makes the
    // whole call throw.
    EXPECT_THROW(frames::get_video_mscoco_annotations({"good_missing.json", "train.json"}),
                 odp::Error)
        << content;
    // Since the call fails before any totals, the summary line must not be logged.
    EXPECT_FALSE(logs.contains("Complete video sequences"));
  }
}

}  // namespace
