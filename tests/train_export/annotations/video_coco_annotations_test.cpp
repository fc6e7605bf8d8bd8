/*
 * Checks write_video_coco_annotations, which writes one COCO-style JSON file per split (train,
 * val, test) under annotations/. Also checks video_id_from_name, which reads a numeric video id
 * from the last underscore piece of a name. frame_files gives each frame a filename and location,
 * video_item wraps them with annotationInfo entries, and entry names a split and version. Output
 * is read back through read_split; dump_json is used where key order and number forms must match
 * exactly.
 */
#include "train_export/annotations/video_coco_annotations.hpp"

#include <gtest/gtest.h>

#include "core/json_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::read_file;
using odp::testing::TempDir;
using namespace odp::train_export;

namespace {

// Frame keys are "0", "1" and so on; the frames count written for the video follows count, which
// is 3 in the first test.
Json frame_files(const std::string& video_name, int count) {
  Json frames = Json::object();
  for (int i = 0; i < count; ++i) {
    const std::string file = "0000" + std::to_string(i) + ".jpg";
    frames[std::to_string(i)] = Json{
        {"filename", file},
        {"fileLocation", "http://store.local/videos/" + video_name + "/" + file + "?sig=secret"}};
  }
  return frames;
}

// video_name appears only in _id and in each frame's fileLocation folder; the written file_name
// equals it, and the video id is read from it.
Json video_item(const std::string& video_name, const Json& entries, int frame_count = 2) {
  return Json{{"_id", "id-" + video_name},
              {"fileInfo", Json::array({Json{{"frames", frame_files(video_name, frame_count)}}})},
              {"annotationInfo", entries}};
}

Json entry(const std::string& split, const Json& frames, const std::string& version = "v1.0") {
  return Json{{"version", version}, {"itemSetType", split}, {"frames", frames}};
}

Json read_split(const TempDir& dir, const std::string& split) {
  return Json::parse(read_file(dir.file("annotations/" + split + ".json")));
}

// Categories are gathered from every entry of the target version, the unassigned one included,
// then sorted by name and numbered from 1. The empty name and the v0.9 entry add none. "Dog" sorts
// before "bird" because uppercase letters come first in byte order, and all three split files
// share the list.
TEST(WriteVideoCocoAnnotations, NumbersCategoriesAndBuildsEachSplit) {
  TempDir dir;
  Json first = video_item(
      "clip_007",
      Json::array({
          entry("train",
                Json::parse(R"({"1": [{"category": "cat", "bbox": [10, 1, 2, 3], "area": 6},
                                               {"category": "cat", "bbox": [10, 1, 2, 3], "area": 6},
                                               {"category": "cat", "bbox": [10.0, 1, 2, 3]},
                                               {"category": ""}],
                                         "0": {"category": "Dog"}})")),
          // The same annotation again in another entry of the split: written once.
          entry("train",
                Json::parse(R"({"1": [{"category": "cat", "bbox": [10, 1, 2, 3], "area": 6}]})")),
          entry("val", Json::parse(R"({"5": [{"category": "cat", "bbox": [0, 0, 1, 1]}]})")),
          entry("unassigned", Json::parse(R"({"2": [{"category": "bird"}]})")),
          entry("train", Json::parse(R"({"3": [{"category": "elsewhere"}]})"), "v0.9"),
      }),
      3);
  // fps is copied as given; height 480 and width 640 are written although the item sets no size.
  first["fps"] = 29.97;
  const Json items = Json::array({first});
  write_video_coco_annotations(dir.path(), items_of(items), "v1.0");

  const Json train = read_split(dir, "train");
  const Json val = read_split(dir, "val");
  const Json test = read_split(dir, "test");
  EXPECT_EQ(odp::dump_json(train["categories"]),
            R"([{"id": 1, "name": "Dog", "supercategory": "object"}, )"
            R"({"id": 2, "name": "bird", "supercategory": "object"}, )"
            R"({"id": 3, "name": "cat", "supercategory": "object"}])");
  EXPECT_EQ(val["categories"], train["categories"]);
  EXPECT_EQ(test["categories"], train["categories"]);
  EXPECT_EQ(
      odp::dump_json(train["videos"]),
      R"([{"id": 7, "file_name": "clip_007", "fps": 29.97, "frames": 3, "height": 480, "width": 640}])");
  // Exact duplicate annotations within a split are written once, even across entries, so the two
  // identical cat boxes on frame 1 and the repeat in the second train entry become id 1. The 10.0
  // box differs from 10, so it is kept as id 2 with area 0 because it gives none. A lone object on
  // frame "0" counts as one annotation with an empty bbox.
  EXPECT_EQ(
      odp::dump_json(train["annotations"]),
      R"([{"id": 1, "video_id": 7, "category_id": 3, "bbox": [10, 1, 2, 3], "segmentation": [], )"
      R"("area": 6, "iscrowd": 0, "frame_id": 1}, )"
      R"({"id": 2, "video_id": 7, "category_id": 3, "bbox": [10.0, 1, 2, 3], "segmentation": [], )"
      R"("area": 0, "iscrowd": 0, "frame_id": 1}, )"
      R"({"id": 3, "video_id": 7, "category_id": 1, "bbox": [], "segmentation": [], )"
      R"("area": 0, "iscrowd": 0, "frame_id": 0}])");
  // Ids restart in every file.
  EXPECT_EQ(val["annotations"][0]["id"], 1);
  // frame_id is the numeric frame key, 5 here, although the item only has frames 0 to 2.
  EXPECT_EQ(val["annotations"][0]["frame_id"], 5);
  // test has no entries, so its videos list is empty, yet the file is still written with the
  // categories and a description naming the split.
  EXPECT_TRUE(test["videos"].empty());
  EXPECT_EQ(test["info"]["description"], "YouTube Video Dataset MSCOCO format - test");
}

// Video ids come from the names; a taken id moves to the next free one. clip_7 takes 7, clip_007
// also reads 7 and gets 8, clip_ has no id and is left out, and clip_8 finds 8 taken and gets 9.
// Annotations follow the moved ids.
TEST(WriteVideoCocoAnnotations, KeepsVideoIdsUniqueAndSkipsUnnumberedNames) {
  TempDir dir;
  LogCapture logs;
  const Json frames = Json::parse(R"({"0": [{"category": "cat"}]})");
  const Json items = Json::array({
      video_item("clip_7", Json::array({entry("train", frames)})),
      video_item("clip_007", Json::array({entry("train", frames)})),
      video_item("clip_", Json::array({entry("train", frames)})),
      video_item("clip_8", Json::array({entry("train", frames)})),
  });
  write_video_coco_annotations(dir.path(), items_of(items), "v1.0");

  const Json train = read_split(dir, "train");
  std::vector<std::pair<std::string, std::int64_t>> videos;
  for (const Json& video : train["videos"]) videos.emplace_back(video["file_name"], video["id"]);
  const std::vector<std::pair<std::string, std::int64_t>> expected{
      {"clip_7", 7}, {"clip_007", 8}, {"clip_8", 9}};
  EXPECT_EQ(videos, expected);
  std::vector<std::int64_t> annotation_videos;
  for (const Json& annotation : train["annotations"])
    annotation_videos.push_back(annotation["video_id"]);
  EXPECT_EQ(annotation_videos, (std::vector<std::int64_t>{7, 8, 9}));
  // The single clip_ item produces this warning three times; the test fixes that count.
  EXPECT_EQ(logs.count(spdlog::level::warn, "Could not extract ID from video name: clip_"), 3u);
  EXPECT_TRUE(
      logs.contains(spdlog::level::warn, "Video id 7 of clip_007 is already taken; using 8"));
}

// The piece after the last underscore, or the whole name when there is none, must be a whole
// integer, sign allowed: "a_b_-3" gives -3 and "clip_007" gives 7, while "clip", "clip_" and
// "clip_1x" give no id.
TEST(VideoIdFromName, ReadsTheLastUnderscorePiece) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"clip_007", 7},         {"12", 12},
      {"a_b_-3", -3},          {"clip", std::nullopt},
      {"clip_", std::nullopt}, {"clip_1x", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(video_id_from_name(name), expected) << name;
}

}  // namespace
