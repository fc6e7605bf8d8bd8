// The import-side video item: how readers find its video and frames, and the
// keys the video importers write.

#include "format_readers/common/video_item.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json_writer.hpp"

namespace fr = orvane_data_processing::format_readers;
namespace odp = orvane_data_processing;
using odp::Json;

namespace {

// Only the first entry of fileInfoResponse is looked at, and only a non-empty "video" object
// inside it is returned. A second entry's video is passed over once the first one has one. Each
// other case yields nullptr: a missing, null or empty list, a first entry with only frames, a null
// or empty video, and a non-object entry.
TEST(VideoItem, TheFirstEntrysVideoIsTheItemsVideo) {
  const Json video = {{"fileLocation", "http://s/a.mp4"}, {"filename", "a.mp4"}};
  const std::vector<std::pair<Json, bool>> cases{
      {Json{{"fileInfoResponse", {{{"video", video}}, {{"video", {{"filename", "b.mp4"}}}}}}},
       true},
      {Json{{"_id", "x"}}, false},
      {Json{{"fileInfoResponse", Json::array()}}, false},
      {Json{{"fileInfoResponse", nullptr}}, false},
      {Json{{"fileInfoResponse", {{{"frames", {{"1", video}}}}}}}, false},
      {Json{{"fileInfoResponse", {{{"video", nullptr}}}}}, false},
      {Json{{"fileInfoResponse", {{{"video", Json::object()}}}}}, false},
      {Json{{"fileInfoResponse", {42}}}, false},
  };
  for (const auto& [item, found] : cases) {
    const Json* entry = fr::first_video_entry(item);
    ASSERT_EQ(entry != nullptr, found) << item.dump();
    if (found) {
      EXPECT_EQ(*entry, video);
    }
  }
}

// non_empty_text gives a value only for a string of at least one character. video_id_of_filename
// strips only the last extension and keeps a name whose only dot leads it. The upload path is the
// dataset id, then the path with its leading slashes collapsed to one: "///a.jpg" with id 7 gives
// "7/a.jpg". A missing id is written as "None".
TEST(VideoItem, TextsIdsAndUploadPaths) {
  const Json video = {{"fileLocation", ""}, {"filename", "clip.final.mp4"}, {"n", 3}};
  EXPECT_EQ(fr::non_empty_text(video, "filename"), "clip.final.mp4");
  EXPECT_EQ(fr::non_empty_text(video, "fileLocation"), std::nullopt);
  EXPECT_EQ(fr::non_empty_text(video, "n"), std::nullopt);
  EXPECT_EQ(fr::non_empty_text(video, "absent"), std::nullopt);

  EXPECT_EQ(fr::video_id_of_filename("abc123.mp4"), "abc123");
  EXPECT_EQ(fr::video_id_of_filename("clip.final.mp4"), "clip.final");
  EXPECT_EQ(fr::video_id_of_filename("abc123"), "abc123");
  EXPECT_EQ(fr::video_id_of_filename(".hidden"), ".hidden");

  EXPECT_EQ(
      fr::bucket_upload_first_frame_path({{"_idDataset", "d1"}}, "/srv/work/first_frame_3f2a.jpg"),
      "d1/srv/work/first_frame_3f2a.jpg");
  EXPECT_EQ(fr::bucket_upload_first_frame_path({{"_idDataset", 7}}, "///a.jpg"), "7/a.jpg");
  EXPECT_EQ(fr::bucket_upload_first_frame_path({{"_id", "x"}}, "/a.jpg"), "None/a.jpg");
}

// Frames are visited entry by entry and, inside each frames object, in key order, so "2" comes
// before "1". An entry without frames is skipped, and the callback may change a frame in place.
// The fetch address prefers cloudPath, so "7" yields c7, and it is "" when neither key is present.
TEST(VideoItem, FramesAreWalkedEntryByEntryKeyByKey) {
  Json item = {{"fileInfoResponse",
                {{{"frames", {{"2", {{"fileLocation", "u2"}}}, {"1", {{"cloudPath", "c1"}}}}}},
                 {{"video", {{"filename", "v.mp4"}}}},
                 {{"frames", {{"7", {{"fileLocation", "u7"}, {"cloudPath", "c7"}}}}}}}}};
  std::vector<std::string> seen;
  fr::for_each_frame_entry(item, [&](const std::string& key, Json& frame) {
    seen.push_back(key + "=" + fr::frame_fetch_address(frame));
    frame["annotations"] = Json::array();
  });
  EXPECT_THAT(seen, testing::ElementsAre("2=u2", "1=c1", "7=c7"));
  EXPECT_TRUE(item["fileInfoResponse"][2]["frames"]["7"].contains("annotations"));

  int visits = 0;
  const Json without = {{"_id", "x"}};
  fr::for_each_frame_entry(without, [&](const std::string&, const Json&) { ++visits; });
  EXPECT_EQ(visits, 0);
  EXPECT_EQ(fr::frame_fetch_address(Json::object()), "");
}

// With metadata, an existing "annotations" key is overwritten where it stands. New keys are
// appended in a fixed order, and a width of 0 is still written. The upload path is built from
// _idDataset and first_frame_path.
TEST(VideoItem, KeysAreWrittenInTheirOrderAndNullWithoutAProbe) {
  fr::VideoMetadata metadata;
  metadata.width = 0;
  metadata.height = 48;
  metadata.fps = 30;
  metadata.duration = Json::array({0, 10.01});
  metadata.first_frame_path = "/work/first_frame_1.jpg";

  Json item = {{"_id", "i1"}, {"annotations", "old"}, {"_idDataset", "d1"}};
  fr::write_video_item_keys(item, {"train", "cat", Json::array({1})}, metadata, true);
  EXPECT_EQ(odp::dump_json(item),
            R"({"_id": "i1", "annotations": [1], "_idDataset": "d1", "splitType": "train", )"
            R"("category": "cat", "video_height": 48, "video_width": 0, "frame_rate": 30, )"
            R"("segment_duration": [0, 10.01], "first_frame_path": "/work/first_frame_1.jpg", )"
            R"("bucket_upload_first_frame_path": "d1/work/first_frame_1.jpg"})");
  EXPECT_TRUE(fr::video_item_is_complete(item));

  Json failed = {{"_id", "i2"}};
  // Without metadata every video key is null and no segment_duration is written. Here
  // "annotations" is new, so it is appended after category.
  fr::write_video_item_keys(failed, {"val", "dog", Json::array()}, std::nullopt, false);
  EXPECT_EQ(odp::dump_json(failed),
            R"({"_id": "i2", "splitType": "val", "category": "dog", "annotations": [], )"
            R"("video_height": null, "video_width": null, "frame_rate": null, )"
            R"("first_frame_path": null, "bucket_upload_first_frame_path": null})");
  EXPECT_FALSE(fr::video_item_is_complete(failed));
  // An item holding only some of the keys is not complete either.
  EXPECT_FALSE(fr::video_item_is_complete({{"video_height", 1}}));
}

}  // namespace
