// The Kinetics second stage, with a stand-in probe (the probe itself has its
// own tests).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "format_readers/kinetics_clip_import/kinetics_clip_import.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace kci = orvane_data_processing::kinetics_clip_import;
namespace odp = orvane_data_processing;
using odp::Json;
using odp::testing::LogCapture;

namespace {

// An item whose single file info entry holds the given video object.
Json video_item(const std::string& id, Json video) {
  return {{"_id", id}, {"_idDataset", "d1"}, {"fileInfoResponse", {{{"video", std::move(video)}}}}};
}

Json video(const std::string& location, const std::string& filename) {
  return {{"fileLocation", location}, {"filename", filename}};
}

class KineticsMerge : public ::testing::Test {
 protected:
  KineticsMerge() {
    // abc123 has two train rows, clip.final has a dot in its id, only-train has no val rows, and
    // broken is the id the probe refuses.
    odp::testing::write_file(csv_.file("k.csv"),
                             "label,youtube_id,time_start,time_end,split\n"
                             "abseiling,abc123,1,2,train\n"
                             "abseiling,abc123,3,4,train\n"
                             "dancing,clip.final,0,1,train\n"
                             "dancing,only-train,0,1,train\n"
                             "cooking,broken,0,1,train\n");
    details_ = kci::get_kinetics_annotations({csv_.file("k.csv")});
  }

  Json merge(Json batch) {
    // The probe records each URL it is given, so tests can tell which items reached the download
    // step.
    return kci::add_kinetics_dataset_items_details(
        std::move(batch), details_, [this](const std::string& url) { return probe(url); });
  }

  std::optional<kci::VideoMetadata> probe(const std::string& url) {
    probed_.push_back(url);
    // Any URL containing "broken" fails; every other URL gets height 0 and a frame path numbered
    // by call count, so the first probe gives first_frame_1.jpg.
    if (url.find("broken") != std::string::npos) return std::nullopt;
    kci::VideoMetadata metadata;
    metadata.width = 64;
    metadata.height = 0;
    metadata.fps = 30;
    metadata.first_frame_path = "/srv/work/first_frame_" + std::to_string(probed_.size()) + ".jpg";
    return metadata;
  }

  odp::testing::TempDir csv_;
  kci::KineticsAnnotations details_;
  std::vector<std::string> probed_;
};

TEST_F(KineticsMerge, KeptItemsGetSplitActivityAnnotationsAndVideoKeys) {
  LogCapture logs;
  const Json entries = merge(Json::array({
      video_item("a", video("https://s/d/train/abseiling/abc123.mp4?X-Signature=1", "abc123.mp4")),
      Json{{"_id", "b"},
           {"fileInfoResponse",
            {{{"video", video("https://s/d/train/dancing/clip.final.mp4", "clip.final.mp4")}},
             {{"video", video("https://s/d/val/x/other.mp4", "other.mp4")}}}}},
  }));
  EXPECT_EQ(probed_.size(), 2u);
  ASSERT_EQ(entries.size(), 2u);
  Json first = entries[0]["sample_details"];
  first.erase("fileInfoResponse");
  ASSERT_EQ(first["annotations"].size(), 2u);
  // Both abc123 rows reach item a in file order, the second with duration [3.0, 4.0].
  EXPECT_EQ(first["annotations"][1]["duration"], Json::array({3.0, 4.0}));
  first.erase("annotations");
  // bucket_upload_first_frame_path is the dataset id followed by the frame path, "d1" plus
  // "/srv/work/first_frame_1.jpg"; a height of 0 still gives a complete item.
  EXPECT_EQ(odp::dump_json(first),
            R"({"_id": "a", "_idDataset": "d1", "splitType": "train", "category": "abseiling", )"
            R"("video_height": 0, "video_width": 64, "frame_rate": 30, )"
            R"("first_frame_path": "/srv/work/first_frame_1.jpg", )"
            R"("bucket_upload_first_frame_path": "d1/srv/work/first_frame_1.jpg"})");
  EXPECT_EQ(entries[0]["is_complete"], true);
  EXPECT_EQ(entries[1]["sample_details"]["category"], "dancing");
  // With no _idDataset the prefix is "None"; the id clip.final shows that only the last extension
  // is stripped from the filename.
  EXPECT_EQ(entries[1]["sample_details"]["bucket_upload_first_frame_path"],
            "None/srv/work/first_frame_2.jpg");
  EXPECT_TRUE(logs.messages(spdlog::level::warn).empty());
  // The debug line appears once for this batch of two items.
  EXPECT_EQ(logs.count(spdlog::level::debug,
                       "kinetics dataset item for add kinetics dataset items queue is "),
            1u);
  // No log line may contain the signed query of a presigned URL.
  for (const auto& line : logs.lines())
    EXPECT_THAT(line, testing::Not(testing::HasSubstr("X-Signature")));
}

TEST_F(KineticsMerge, ItemsWithoutWhatTheyNeedAreLeftOutWithAWarning) {
  const Json unchanged_no_files = {{"_id", "n"}, {"fileInfoResponse", Json::array()}};
  LogCapture logs;
  // Dropped in turn for: no file info, an empty file info list, an empty video, an empty location,
  // no filename, an id without annotations, and a split the id has no rows for.
  const Json entries = merge(Json::array({
      Json{{"_id", "m"}},
      unchanged_no_files,
      video_item("e", Json::object()),
      video_item("l", video("", "abc123.mp4")),
      video_item("f", Json{{"fileLocation", "https://s/d/train/a/abc123.mp4"}}),
      video_item("u", video("https://s/d/train/a/unknown.mp4", "unknown.mp4")),
      video_item("s", video("https://s/d/val/dancing/only-train.mp4", "only-train.mp4")),
  }));
  EXPECT_TRUE(entries.empty());
  // Only the last two were downloaded: their annotations are looked up after the probe.
  EXPECT_EQ(probed_.size(), 2u);
  // Warnings follow batch order, one per dropped item.
  EXPECT_THAT(
      logs.messages(spdlog::level::warn),
      testing::ElementsAre(
          "No video info found in dataset item: m", "No video info found in dataset item: n",
          "No video info found in dataset item: e",
          testing::StartsWith("Missing file location, filename, or presigned URL in video info: "),
          testing::StartsWith("Missing file location, filename, or presigned URL in video info: "),
          "No annotation data found for video file unknown",
          "No annotation data found for split val in video only-train"));
}

TEST_F(KineticsMerge, AVideoThatCannotBeProbedIsKeptIncompleteWithOneWarning) {
  LogCapture logs;
  // A failed probe keeps the item with its split, category and annotations but no video values,
  // and marks it incomplete.
  const Json entries = merge(
      Json::array({video_item("x", video("https://s/d/train/cooking/broken.mp4", "broken.mp4"))}));
  ASSERT_EQ(entries.size(), 1u);
  const Json& item = entries[0]["sample_details"];
  EXPECT_EQ(item["splitType"], "train");
  EXPECT_EQ(item["category"], "cooking");
  EXPECT_EQ(item["annotations"].size(), 1u);
  EXPECT_TRUE(item["video_height"].is_null());
  EXPECT_TRUE(item["bucket_upload_first_frame_path"].is_null());
  EXPECT_FALSE(item.contains("segment_duration"));
  EXPECT_EQ(entries[0]["is_complete"], false);
  // Exactly one warning is logged for the failed probe.
  EXPECT_EQ(logs.messages(spdlog::level::warn).size(), 1u);
  // An empty batch gives an empty array.
  EXPECT_EQ(merge(Json::array()), Json::array());
}

}  // namespace
