// The class-folder video importer's stage, with a stand-in probe (the probe
// itself has its own tests).

#include "format_readers/clip_class_import/clip_class_import.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "support/log_capture.hpp"

namespace cci = orvane_data_processing::clip_class_import;
namespace odp = orvane_data_processing;
using odp::Json;
using odp::testing::LogCapture;

namespace {

// Builds an item in dataset "d1" whose fileInfoResponse holds one entry wrapping the given video
// object.
Json video_item(const std::string& id, Json video) {
  return {{"_id", id}, {"_idDataset", "d1"}, {"fileInfoResponse", {{{"video", std::move(video)}}}}};
}

// Answers for addresses ending "broken.mp4" nothing, else a 0-wide video.
class ProbeStandIn {
 public:
  // Records every URL it receives. Names ending in "broken.mp4" get no metadata; the rest get
  // width 0, height 48, fps 25 and duration [0, 10.0]. The first-frame path is numbered by the
  // count of URLs probed so far, so the second probe gives //work/first_frame_2.jpg.
  std::optional<cci::VideoMetadata> operator()(const std::string& url) {
    probed.push_back(url);
    if (url.ends_with("broken.mp4")) return std::nullopt;
    cci::VideoMetadata metadata;
    metadata.width = 0;
    metadata.height = 48;
    metadata.fps = 25;
    metadata.duration = Json::array({0, 10.0});
    metadata.first_frame_path = "//work/first_frame_" + std::to_string(probed.size()) + ".jpg";
    return metadata;
  }
  std::vector<std::string> probed;
};

// Only items whose video has a non-empty fileLocation are probed and returned; the null,
// empty-object, empty-location and missing-location items are dropped. The item with two file
// entries is probed by its first entry only (b.mp4, val/cat), and its old splitType is replaced.
TEST(ClipClassImport, ProbedItemsGetTheirClassAndVideoKeys) {
  ProbeStandIn probe;
  Json batch = Json::array({
      video_item("a", {{"fileLocation", "https://s/ds/train/air%20drumming/a.mp4?X-Signature=1"},
                       {"filename", "a.mp4"}}),
      video_item("skipped-null", nullptr),
      video_item("skipped-empty", Json::object()),
      video_item("skipped-location", {{"fileLocation", ""}}),
      video_item("skipped-no-location", {{"filename", "x.mp4"}}),
      Json{{"_id", "two-entries"},
           {"splitType", "old"},
           {"fileInfoResponse",
            {{{"video", {{"fileLocation", "https://s/ds/val/cat/b.mp4"}}}},
             {{"video", {{"fileLocation", "https://s/ds/test/dog/c.mp4"}}}}}}},
  });
  LogCapture logs;
  const Json entries = cci::add_video_imagenet_dataset_items_details(
      std::move(batch), [&probe](const std::string& url) { return probe(url); });
  // Each URL is probed exactly as stored, query and escapes included, while the class taken from
  // it is decoded.
  EXPECT_THAT(probe.probed,
              testing::ElementsAre("https://s/ds/train/air%20drumming/a.mp4?X-Signature=1",
                                   "https://s/ds/val/cat/b.mp4"));
  ASSERT_EQ(entries.size(), 2u);
  Json first = entries[0]["sample_details"];
  first.erase("fileInfoResponse");
  first["annotations"][0].erase("id");
  // The merged keys follow in this order. The upload path is the dataset id joined to the
  // first-frame path with its leading "//" reduced to "/".
  EXPECT_EQ(
      odp::dump_json(first),
      R"({"_id": "a", "_idDataset": "d1", "splitType": "train", "category": "air drumming", )"
      R"("annotations": [{"segmentation": [], "isCrowd": [], "confidence": 0.0, "bbox": [], )"
      R"("height": 0.0, "width": 0.0, "center": [], "area": 0.0, "category": "air drumming", )"
      R"("masks": []}], "video_height": 48, "video_width": 0, "frame_rate": 25, )"
      R"("segment_duration": [0, 10.0], "first_frame_path": "//work/first_frame_1.jpg", )"
      R"("bucket_upload_first_frame_path": "d1/work/first_frame_1.jpg"})");
  EXPECT_EQ(entries[0]["is_complete"], true);  // a width of 0 is a width
  const Json& second = entries[1]["sample_details"];
  EXPECT_EQ(second["splitType"], "val");
  EXPECT_EQ(second["category"], "cat");
  // This item has no _idDataset, so its upload path starts with "None".
  EXPECT_EQ(second["bucket_upload_first_frame_path"], "None/work/first_frame_2.jpg");
  EXPECT_TRUE(logs.messages(spdlog::level::warn).empty());
}

// When the probe returns nothing, the split, class and single annotation are still set. All six
// video keys are present and null, the entry is incomplete, and one warning is logged.
TEST(ClipClassImport, AVideoThatCannotBeProbedKeepsItsClassAndStaysIncomplete) {
  ProbeStandIn probe;
  LogCapture logs;
  const Json entries = cci::add_video_imagenet_dataset_items_details(
      Json::array({video_item("x", {{"fileLocation", "https://s/ds/train/cat/broken.mp4"}})}),
      [&probe](const std::string& url) { return probe(url); });
  ASSERT_EQ(entries.size(), 1u);
  const Json& item = entries[0]["sample_details"];
  EXPECT_EQ(item["splitType"], "train");
  EXPECT_EQ(item["category"], "cat");
  EXPECT_EQ(item["annotations"].size(), 1u);
  for (const char* key : {"video_height", "video_width", "frame_rate", "segment_duration",
                          "first_frame_path", "bucket_upload_first_frame_path"}) {
    EXPECT_TRUE(item.contains(key) && item[key].is_null()) << key;
  }
  EXPECT_EQ(entries[0]["is_complete"], false);
  EXPECT_EQ(logs.messages(spdlog::level::warn).size(), 1u);
}

// A fileInfoResponse that is absent, empty or null throws ValueError naming the item, even though
// the item before it in the batch was valid.
TEST(ClipClassImport, AnItemWithoutFileEntriesFailsTheBatchNamingIt) {
  const std::vector<std::optional<Json>> file_lists{std::nullopt, Json::array(), Json(nullptr)};
  for (const std::optional<Json>& files : file_lists) {
    ProbeStandIn probe;
    Json before = video_item("done", {{"fileLocation", "https://s/ds/train/cat/a.mp4"}});
    Json broken = {{"_id", "item-7"}};
    if (files) broken["fileInfoResponse"] = *files;
    Json batch = Json::array({before, broken});
    try {
      cci::add_video_imagenet_dataset_items_details(
          std::move(batch), [&probe](const std::string& url) { return probe(url); });
      ADD_FAILURE() << "an item without files was merged";
    } catch (const odp::ValueError& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr("item-7"));
    }
  }
  // The one-argument call on an empty batch returns an empty array.
  EXPECT_EQ(cci::add_video_imagenet_dataset_items_details(Json::array()), Json::array());
}

}  // namespace
