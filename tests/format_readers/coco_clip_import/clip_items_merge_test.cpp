// The clip-level merge: which frame entries find records, what they and the
// item take, a file name in two splits, and the lookup shared by threads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/errors.hpp"
#include "format_readers/coco_clip_import/coco_clip_import.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace clip = orvane_data_processing::coco_clip_import;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::ScopedCurrentFolder;
using odp::testing::TempDir;

namespace {

// "a.mp4" in the splits val (read first) and train; "b.mp4" without width;
// frame 9 of a.mp4 in val keeps only a skipped three-number box.
class ClipMerge : public testing::Test {
 protected:
  // Members are built in declaration order, so `dir_` exists before `here_` makes it the current
  // folder, and both files are written before the reader runs; the relative "ann/..." paths depend
  // on that folder being current.
  ClipMerge() : here_(dir_.path()) {
    // In val, frame 1 of a.mp4 has three boxes with the cat box listed first, and frame 9 has a
    // single box of only three numbers.
    odp::testing::write_file(dir_.file("ann/val.json"), R"({
      "videos": [{"id": 1, "file_name": "a.mp4", "fps": 10, "frames": 20, "duration": 2,
                  "height": 48, "width": 64}],
      "categories": [{"id": 1, "name": "cat"}, {"id": 2, "name": "dog"}],
      "annotations": [
        {"video_id": 1, "frame_id": 1, "bbox": [1, 1, 2, 2], "category_id": 1},
        {"video_id": 1, "frame_id": 1, "bbox": [2, 2, 4, 4], "category_id": 2},
        {"video_id": 1, "frame_id": 1, "bbox": [3, 3, 6, 6], "category_id": 2},
        {"video_id": 1, "frame_id": 9, "bbox": [3, 3, 6], "category_id": 2}]})");
    // Train lists a.mp4 again with a different rate and size (fps 5, 8 by 8). It also lists b.mp4
    // with a height but no width, annotated at frame 0.
    odp::testing::write_file(dir_.file("ann/train.json"), R"({
      "videos": [{"id": 1, "file_name": "a.mp4", "fps": 5, "frames": 10, "height": 8, "width": 8},
                 {"id": 2, "file_name": "b.mp4", "fps": 5, "frames": 10, "height": 8}],
      "categories": [{"id": 1, "name": "cat"}],
      "annotations": [
        {"video_id": 1, "frame_id": 1, "bbox": [0, 0, 8, 8], "category_id": 1},
        {"video_id": 2, "frame_id": 0, "bbox": [0, 0, 1, 1], "category_id": 1}]})");
    // Val is read before train. Records are keyed by split and file name, so a.mp4 gives two
    // records, "val/a.mp4" and "train/a.mp4".
    result_ = clip::get_msococo_videos_details({"ann/val.json", "ann/train.json"});
  }

  // Builds an item with one fileInfoResponse entry. An empty location leaves the video object
  // without "fileLocation", so no split can come from a URL.
  static Json item(const std::string& video_location, const Json& frames) {
    Json video = Json::object();
    if (!video_location.empty()) video["fileLocation"] = video_location;
    return Json{{"_id", "item"},
                {"splitType", "unassigned"},
                {"fileInfoResponse", Json::array({Json{{"video", video}, {"frames", frames}}})}};
  }

  TempDir dir_;
  ScopedCurrentFolder here_;
  clip::ClipVideosResult result_;
};

TEST_F(ClipMerge, FramesTakeTheirFirstRecordAndItemsTheirVideosFields) {
  // The lookup is built once from the reader's records and is only read after that.
  const clip::ClipFrameLookup lookup(result_.videos_details);
  LogCapture logs;
  const Json frames = Json::parse(R"({"1": {"filename": "a.mp4", "cloudPath": "keep"},
                                      "2": {"filename": "a.mp4"},
                                      "9": {"filename": "a.mp4"}})");
  // Three items: a val URL with frames 1, 2 and 9; b.mp4 frame 0 with no location; and an item
  // with no frames at all.
  const Json entries = clip::add_mscoco_dataset_items_details(
      Json::array({item("http://h/objects/d/v1.0/val/a.mp4?X-Signature=1", frames),
                   item("", Json::parse(R"({"0": {"filename": "b.mp4"}})")),
                   item("", Json::object())}),
      lookup);
  ASSERT_EQ(entries.size(), 3u);

  // The item's own split (val) wins over the later train video of that name.
  const Json& first = entries[0]["sample_details"];
  const Json& frame = first["fileInfoResponse"][0]["frames"]["1"];
  // A key the frame already had survives the merge next to the record's keys.
  EXPECT_EQ(frame["cloudPath"], "keep");
  EXPECT_EQ(frame["filename"], "a.mp4");
  EXPECT_EQ(frame["frame_id"], 1);
  // The name joins the video's stem and the frame number, "a" and 1 giving "a_1.jpg". The location
  // puts it in the folder named after the annotation file, ann/val.json giving "ann/val/".
  EXPECT_EQ(frame["file_name"], "a_1.jpg");
  EXPECT_EQ(frame["file_location"], "ann/val/a_1.jpg");
  // Frame 1 has three records, and only the first, the cat box [1, 1, 2, 2], is copied, as floats.
  EXPECT_EQ(frame["bbox"], Json::parse("[1.0, 1.0, 2.0, 2.0]"));
  EXPECT_EQ(frame["category"], "cat");
  EXPECT_EQ(frame.size(), 16u);  // its own two keys and the first record's fourteen
  EXPECT_EQ(first["splitType"], "val");
  // 10 comes from val's a.mp4, not the 5 in train's, and the same holds for the height 48.
  EXPECT_EQ(first["fps"], 10.0);
  EXPECT_EQ(first["video_height"], 48);
  // Complete because val's a.mp4 has both a height and a width.
  EXPECT_TRUE(entries[0]["is_complete"].get<bool>());
  // Frame 2 is not annotated; frame 9 lost every box: both are not found.
  EXPECT_FALSE(first["fileInfoResponse"][0]["frames"]["2"].contains("frame_id"));
  EXPECT_FALSE(first["fileInfoResponse"][0]["frames"]["9"].contains("frame_id"));
  // Each unmatched frame logs a warning naming its file and frame number.
  EXPECT_TRUE(
      logs.contains(spdlog::level::warn, "'a.mp4' with frame 2 not found in frames_details"));
  EXPECT_TRUE(
      logs.contains(spdlog::level::warn, "'a.mp4' with frame 9 not found in frames_details"));

  // A video without width leaves its item incomplete though its frame matched.
  EXPECT_EQ(entries[1]["sample_details"]["splitType"], "train");
  EXPECT_FALSE(entries[1]["is_complete"].get<bool>());
  // No frame matched: the item is returned as it came.
  EXPECT_EQ(entries[2]["sample_details"]["splitType"], "unassigned");
  EXPECT_FALSE(entries[2]["is_complete"].get<bool>());
}

// The path segment just before the file name picks the split.
TEST_F(ClipMerge, ANameInTwoSplitsFollowsTheItemsSplitElseTheLaterVideo) {
  const clip::ClipFrameLookup lookup(result_.videos_details);
  struct Case {
    const char* location;
    double fps;
  };
  // Only val gives fps 10. A "test" segment has no a.mp4 record, so it falls back to train's fps
  // 5, as an empty location does, train being the later file read.
  const Case cases[] = {{"http://h/objects/d/v1.0/val/a.mp4", 10.0},
                        {"http://h/objects/d/v1.0/train/a.mp4", 5.0},
                        {"http://h/objects/d/v1.0/test/a.mp4", 5.0},
                        {"", 5.0}};
  for (const Case& c : cases) {
    const Json entries = clip::add_mscoco_dataset_items_details(
        Json::array({item(c.location, Json::parse(R"({"1": {"filename": "a.mp4"}})"))}), lookup);
    // The location is streamed so a failure shows which case broke.
    EXPECT_EQ(entries[0]["sample_details"]["fps"], c.fps) << c.location;
  }
}

TEST_F(ClipMerge, MatchedFrameAnnotationsAreEveryRecordInWalkOrder) {
  const clip::ClipFrameLookup lookup(result_.videos_details);
  // Frame 2 has no records and adds nothing. Frame 1 adds all three of its records, not just the
  // first, in the order the file lists them: cat, dog, dog.
  const Json annotations = clip::matched_frame_annotations(
      item("http://h/val/a.mp4", Json::parse(R"({"2": {"filename": "a.mp4"},
                                                  "1": {"filename": "a.mp4"}})")),
      lookup);
  ASSERT_EQ(annotations.size(), 3u);
  EXPECT_EQ(annotations[0]["category"], "cat");
  EXPECT_EQ(annotations[1]["category"], "dog");
  // The third box [3, 3, 6, 6] has width 6, taken from the third number.
  EXPECT_EQ(annotations[2]["width"], 6.0);
}

TEST_F(ClipMerge, MalformedItemsFailTheCall) {
  const clip::ClipFrameLookup lookup(result_.videos_details);
  // Each item breaks one level: fileInfoResponse is missing, null, has an entry without frames,
  // has null frames, or has a filename that is an array.
  const Json bad_items[] = {
      Json{{"_id", "no file info"}},
      Json{{"fileInfoResponse", nullptr}},
      Json{{"fileInfoResponse", Json::array({Json::object()})}},
      Json{{"fileInfoResponse", Json::array({Json{{"frames", nullptr}}})}},
      Json{{"fileInfoResponse",
            Json::array({Json{{"frames", Json{{"1", Json{{"filename", Json::array()}}}}}}})}},
  };
  for (const Json& bad : bad_items) {
    // Each throws something caught as odp::Error. The item is streamed so the failing one is
    // named.
    EXPECT_THROW(clip::add_mscoco_dataset_items_details(Json::array({bad}), lookup), odp::Error)
        << bad;
  }
  // A batch that is an object, not an array, throws the narrower TypeError.
  EXPECT_THROW(clip::add_mscoco_dataset_items_details(Json::object(), lookup), odp::TypeError);
}

TEST_F(ClipMerge, OneLookupServesManyThreadsWithTheResultsOfOne) {
  const clip::ClipFrameLookup lookup(result_.videos_details);
  const Json batch =
      Json::array({item("http://h/val/a.mp4", Json::parse(R"({"1": {"filename": "a.mp4"}})")),
                   item("http://h/train/a.mp4", Json::parse(R"({"1": {"filename": "a.mp4"}})"))});
  // A single-threaded run gives the reference result.
  const Json alone = clip::add_mscoco_dataset_items_details(batch, lookup);
  // `results` is sized before the threads start and never resized, so each thread writes only its
  // own element. `batch` and `lookup` are shared and only read.
  std::vector<Json> results(4);
  std::vector<std::thread> threads;
  for (Json& result : results) {
    threads.emplace_back([&] { result = clip::add_mscoco_dataset_items_details(batch, lookup); });
  }
  // All threads are joined before any result is read.
  for (auto& thread : threads) thread.join();
  for (const Json& result : results) {
    ASSERT_EQ(result.size(), alone.size());
    // Comparing item by item makes a mismatch point at one item, not at the whole batch.
    for (std::size_t i = 0; i < alone.size(); ++i) {
      Json expected = alone[i];
      Json got = result[i];
      EXPECT_EQ(got, expected);
    }
  }
}

}  // namespace
