// The frame-based merge: frames find their video by split and folder; items
// of unknown videos stay incomplete; bad entries are warned and passed over.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "format_readers/framecoco_import/framecoco_import.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace frames = orvane_data_processing::framecoco_import;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::ScopedCurrentFolder;
using odp::testing::TempDir;

namespace {

// Every frame location carries this signed query. The merge test checks that it never shows up in
// the logs.
constexpr const char* kSigned = "?X-Signature=ab12";

Json frame_at(const std::string& path) {
  // The path's split and folder, such as train and cam1 in d/train/cam1/, are what the merge uses
  // to find a video.
  return Json{{"fileLocation", "http://127.0.0.1:9/objects/ds/v1.0/" + path + kSigned}};
}

Json item_with(const Json& frames_map) {
  // The frames map is wrapped as the single fileInfoResponse entry of an item.
  return Json{{"_id", "x"}, {"fileInfoResponse", Json::array({Json{{"frames", frames_map}}})}};
}

class FrameMerge : public testing::Test {
 protected:
  // here_ makes dir_ the current folder so that "ann/train.json" resolves. dir_ is declared first,
  // so it exists before here_ and is destroyed after it.
  FrameMerge() : here_(dir_.path()) {
    odp::testing::write_file(dir_.file("ann/train.json"), R"({
      "categories": [{"id": 1, "name": "car"}],
      "videos": [{"id": 1, "file_name": "cam1.mp4", "fps": 2, "width": 64, "height": 48,
                  "frames": 8}],
      "annotations": [{"video_id": 1, "frame_id": 4, "category_id": 1, "bbox": [1, 2, 3, 4]},
                      {"video_id": 1, "frame_id": 4, "category_id": 1, "bbox": [5, 6, 7, 8]}]})");
    // details_ hold one train video, cam1, with two annotations on frame 4.
    details_ = frames::get_video_mscoco_annotations({"ann/train.json"});
  }

  TempDir dir_;
  ScopedCurrentFolder here_;
  frames::VideoAnnotations details_;
};

TEST_F(FrameMerge, FramesTakeTheirAnnotationsAndItemsTheirVideosFields) {
  LogCapture logs;
  // The batch holds four items: a known video, a video cam9 absent from the details, an item
  // without fileInfoResponse, and an item whose frames have an empty location, a name without
  // folders, and a test split.
  const Json entries = frames::add_video_mscoco_dataset_items_details(
      Json::array({item_with(Json{{"4", frame_at("d/train/cam1/000004.jpg")},
                                  {"12", frame_at("d/train/cam1/000012.jpg")}}),
                   item_with(Json{{"1", frame_at("d/train/cam9/000001.jpg")}}),
                   Json{{"_id", "no frames"}},
                   item_with(Json{{"0", Json{{"fileLocation", ""}}},
                                  {"1", Json{{"fileLocation", "video_7.jpg"}}},
                                  {"2", frame_at("d/test/cam1/000002.jpg")}})}),
      details_);
  // The item without fileInfoResponse is dropped, which is why the debug line reports 3/4.
  ASSERT_EQ(entries.size(), 3u);

  const Json& known = entries[0]["sample_details"];
  EXPECT_TRUE(entries[0]["is_complete"].get<bool>());
  EXPECT_EQ(known["sequence_name"], "cam1");
  EXPECT_EQ(known["splitType"], "train");
  EXPECT_EQ(known["frame_rate"], 2);
  EXPECT_EQ(known["video_height"], 48);
  const Json& frame4 = known["fileInfoResponse"][0]["frames"]["4"]["annotations"];
  ASSERT_EQ(frame4.size(), 2u);
  EXPECT_EQ(frame4[1]["bbox"], Json::parse("[5, 6, 7, 8]"));
  // A frame that the details do not annotate still gets an empty annotations array.
  EXPECT_EQ(known["fileInfoResponse"][0]["frames"]["12"]["annotations"], Json::array());

  // No made-up sizes for a video the details lack.
  const Json& unknown = entries[1]["sample_details"];
  EXPECT_FALSE(entries[1]["is_complete"].get<bool>());
  EXPECT_EQ(unknown["splitType"], "train");
  EXPECT_FALSE(unknown.contains("video_height"));
  EXPECT_EQ(unknown["fileInfoResponse"][0]["frames"]["1"]["annotations"], Json::array());

  // A frame with an empty location gets no annotations key at all, and its item stays incomplete.
  const Json& odd = entries[2]["sample_details"];
  EXPECT_FALSE(entries[2]["is_complete"].get<bool>());
  EXPECT_FALSE(odd["fileInfoResponse"][0]["frames"]["0"].contains("annotations"));

  const char* warnings[] = {"Video identifier 'cam9' not found in split 'train'",
                            "Missing or invalid fileInfoResponse for dataset item",
                            "Missing fileLocation for frame 0",
                            "Could not extract video identifier from file location: video_7.jpg",
                            "Split 'test' not found in frames_details"};
  for (const char* warning : warnings) {
    EXPECT_TRUE(logs.contains(spdlog::level::warn, warning)) << warning;
  }
  // No log line contains the signature query.
  EXPECT_FALSE(logs.contains("X-Signature"));
  EXPECT_TRUE(logs.contains(spdlog::level::debug,
                            "Successfully processed 3/4 dataset items with MSCOCO annotations"));
}

TEST_F(FrameMerge, EmptyBatchesAndOddEntries) {
  LogCapture logs;
  // Both an empty array and a null Json give an empty array and log nothing.
  EXPECT_EQ(frames::add_video_mscoco_dataset_items_details(Json::array(), details_), Json::array());
  EXPECT_EQ(frames::add_video_mscoco_dataset_items_details(Json(), details_), Json::array());
  EXPECT_TRUE(logs.lines().empty());
  // Here frames is an array rather than a map. This is warned about, yet the item is still marked
  // complete.
  const Json entries = frames::add_video_mscoco_dataset_items_details(
      Json::array({Json{
          {"fileInfoResponse", Json::array({Json{{"frames", Json::array()}}, Json::object()})},
          {"video_height", 0},
          {"video_width", 0},
          {"splitType", ""}}}),
      details_);
  EXPECT_TRUE(
      logs.contains(spdlog::level::warn, "Invalid frames data structure in fileInfoResponse"));
  EXPECT_TRUE(entries[0]["is_complete"].get<bool>());
}

}  // namespace
