/*
 * Tests the frame helpers of the train export: the worker count for a frame pool, zero-padded
 * frame file names, reading per-item frame lists into ordered frame numbers with their locations,
 * and mapping annotation entries to split names keyed by item and frame. Each test builds its own
 * JSON input. Where logging matters, a LogCapture collects the lines logged while it lives.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "support/log_capture.hpp"
#include "train_export/video/frame_split_map.hpp"
#include "train_export/video/video_assembly.hpp"

namespace odp = orvane_data_processing;
namespace te = odp::train_export;
using odp::Json;
using odp::testing::LogCapture;

namespace {

// The expected counts follow floor(frames / 20), held between 1 and 50. For example, 59 frames
// give 2.95, floored to 2; 39 give 1, raised to the minimum; 20000 would give 1000 but stop at 50.
TEST(FramePoolSize, OneWorkerPerTwentyFramesBetweenOneAndFifty) {
  const std::pair<std::size_t, std::size_t> cases[] = {
      {1, 1}, {5, 1}, {39, 1}, {40, 2}, {59, 2}, {60, 3}, {999, 49}, {1000, 50}, {20000, 50}};
  for (const auto& [frames, workers] : cases) {
    EXPECT_EQ(te::frame_pool_size(frames), workers) << frames << " frames";
  }
}

// The width of six includes a minus sign, so -5 becomes -00005. A number longer than six
// characters is written whole.
TEST(FrameFileName, PadsToSixCharactersWithTheSignCounted) {
  EXPECT_EQ(te::frame_file_name(12), "000012.jpg");
  EXPECT_EQ(te::frame_file_name(-5), "-00005.jpg");
  EXPECT_EQ(te::frame_file_name(12345678), "12345678.jpg");
}

Json frame_entry(const std::string& filename, const std::string& location) {
  return {{"filename", filename}, {"fileLocation", location}};
}

// Traced: 000003.jpg gives 3 and 7.jpg gives 7. frame_0001.jpg is skipped with a warning. The
// entry with an empty name and the one without fileLocation are skipped. Then 1 is appended, and
// 0007.png replaces frame 7 in its first slot, so the order stays 3, 7, 1 and the extension is not
// checked.
TEST(GetFramesInfo, KeepsFirstAppearanceOrderAndLetsLaterEntriesReplace) {
  const Json file_info = Json::array({
      {{"frames",
        {{"a", frame_entry("000003.jpg", "u3")},
         {"b", frame_entry("7.jpg", "first7")},
         {"c", frame_entry("frame_0001.jpg", "bad")},
         {"d", frame_entry("", "no-name")},
         {"e", {{"filename", "000009.jpg"}}}}}},
      {{"frames",
        {{"f", frame_entry("000001.jpg", "u1")}, {"g", frame_entry("0007.png", "second7")}}}},
  });
  LogCapture logs;
  const te::FramesInfo info = te::get_frames_info(file_info);
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info[0].first, 3);
  EXPECT_EQ(info[1].first, 7);
  EXPECT_EQ(info[1].second.cloud_path, "second7");
  EXPECT_EQ(info[1].second.filename, "0007.png");
  EXPECT_EQ(info[2].first, 1);
  // Only the unparsable name is logged; the other skipped entries leave no line.
  EXPECT_EQ(logs.lines(),
            std::vector<std::string>{"warning: Invalid frame number in filename: frame_0001.jpg"});
}

// A null or non-array list, a null frames field, a non-object element and a non-string filename
// all raise TypeError rather than being skipped.
TEST(GetFramesInfo, MalformedListsFailTheCall) {
  for (const Json& bad :
       {Json(nullptr), Json::object({{"frames", {}}}), Json::array({{{"frames", nullptr}}}),
        Json::array({42}),
        Json::array({{{"frames", {{"a", {{"filename", 5}, {"fileLocation", "u"}}}}}}})}) {
    EXPECT_THROW(te::get_frames_info(bad), odp::TypeError) << bad.dump();
  }
}

TEST(GetFramesInfo, NoUsableFrameIsReported) {
  LogCapture logs;
  EXPECT_TRUE(te::get_frames_info(Json::array()).empty());
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "No valid frames found in dataset_item"));
}

// An empty split leaves itemSetType out, so the fallback split name can be tested.
Json entry(const std::string& split, const Json& frames, const std::string& version = "v1.0") {
  Json e = {{"version", version},
            {"_idDataset", "A"},
            {"_idVideoDatasetItem", "B"},
            {"sequenceNum", 0},
            {"frames", frames}};
  if (!split.empty()) e["itemSetType"] = split;
  return e;
}

// Keys join _idDataset, _idVideoDatasetItem, sequenceNum and the frame key with underscores. No
// annotationInfo gives an empty map, and a missing itemSetType gives unknown. A frames array is
// read like object keys. When two entries name one frame, the later one wins. The debug summary is
// logged once per call, even when the map is empty.
TEST(MapFramesToSplit, KeysJoinIdsSequenceAndFrameKey) {
  const Json frames = {{"00000", Json::array()}, {"00005", Json::array()}};
  struct Case {
    Json item;
    te::FrameSplitMap expected;
  };
  const Case cases[] = {
      {Json::object(), {}},
      {{{"annotationInfo", {entry("train", frames)}}},
       {{"A_B_0_00000", "train"}, {"A_B_0_00005", "train"}}},
      {{{"annotationInfo", {entry("", frames)}}},
       {{"A_B_0_00000", "unknown"}, {"A_B_0_00005", "unknown"}}},
      {{{"annotationInfo", {entry("train", Json::array({"00000", "00001"}))}}},
       {{"A_B_0_00000", "train"}, {"A_B_0_00001", "train"}}},
      {{{"annotationInfo",
         {entry("train", {{"00005", Json::array()}}),
          entry("val", {{"00005", Json::array()}}, "v2")}}},
       {{"A_B_0_00005", "val"}}},
  };
  for (const Case& c : cases) {
    LogCapture logs;
    EXPECT_EQ(te::map_frames_to_split(c.item), c.expected) << c.item.dump();
    EXPECT_EQ(logs.count(spdlog::level::debug, "Unique splits from map: "), 1u);
  }
}

// Given a version, entries of other versions are ignored, so the later val entry no longer wins.
TEST(MapFramesToSplit, CanKeepToOneVersion) {
  const Json item = {
      {"annotationInfo",
       {entry("train", {{"1", Json::array()}}), entry("val", {{"1", Json::array()}}, "v2")}}};
  EXPECT_EQ(te::map_frames_to_split(item, std::string("v1.0")),
            (te::FrameSplitMap{{"A_B_0_1", "train"}}));
}

// Each id is read even when frames is empty, so a missing one raises KeyError. A null frames field
// raises TypeError.
TEST(MapFramesToSplit, EntryWithoutAnIdFailsEvenWithoutFrames) {
  for (const char* id : {"_idDataset", "_idVideoDatasetItem", "sequenceNum"}) {
    Json bad = entry("train", Json::object());
    bad.erase(id);
    EXPECT_THROW(te::map_frames_to_split(Json{{"annotationInfo", {bad}}}), odp::KeyError) << id;
  }
  EXPECT_THROW(te::map_frames_to_split(Json{{"annotationInfo", {entry("train", nullptr)}}}),
               odp::TypeError);
}

}  // namespace
