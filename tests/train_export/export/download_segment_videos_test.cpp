/*
 * Tests the video stage of the export through two functions. get_video_save_path maps an item's
 * split, category and file name to a path under the export folder and creates the parent folders.
 * download_segment_videos fetches each item's video into that layout and returns only the items it
 * saved. The path cases each run in a fresh temp folder. The download tests use ExportFixture, so
 * relative export folders land in its working folder, objects come from the local platform and log
 * lines are captured. One ClaimedPaths is passed to each call, so an item aiming at a path already
 * taken is skipped.
 */
#include "train_export/download_segment_videos.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "export_fixture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
namespace te = odp::train_export;

namespace {

// A whole-video item: its video file, split and category for v1.0.
Json kinetics_item(const std::string& video_filename, const Json& split, const Json& category,
                   const Json& url = nullptr) {
  // fileLocation is set only when a URL is given, so the default null gives an item with no
  // address to fetch from.
  Json video = {{"filename", video_filename}};
  if (!url.is_null()) video["fileLocation"] = url;
  Json labels = Json::array();
  Json label = {{"segment", {0, 5}}};
  // A null category leaves the key out entirely, which the path cases expect to be refused.
  if (!category.is_null()) label["category"] = category;
  labels.push_back(label);
  // The id and stored filename derive from the video filename, so distinct filenames give distinct
  // ids. The annotation entry carries the split as itemSetType and the labels under video.
  return Json{{"_id", "v-" + video_filename},
              {"filename", "item/" + video_filename},
              {"fileInfo", Json::array({{{"video", video}}})},
              {"annotationInfo",
               Json::array({{{"version", "v1.0"}, {"itemSetType", split}, {"video", labels}}})}};
}

TEST(VideoSavePath, LayoutAndRefusals) {
  // relative_path is the expected path below the export base, or nullopt when the item must be
  // refused.
  struct Case {
    const char* format;
    Json item;
    std::optional<std::string> relative_path;
  };
  // Traced cases: kinetics keeps only the base name under split and category (clips/abc.mp4 gives
  // videos/train/dance/abc.mp4), and mscoco_video drops the category level. Refused are the split
  // name "validation", a missing category, an empty file name, a category or file name made of
  // "..", and the davis format.
  const std::vector<Case> cases = {
      {"kinetics", kinetics_item("clips/abc.mp4", "train", "dance"), "videos/train/dance/abc.mp4"},
      {"kinetics", kinetics_item("b.mp4", "unassigned", "run"), "videos/unassigned/run/b.mp4"},
      {"mscoco_video", kinetics_item("c.mp4", "val", "run"), "videos/val/c.mp4"},
      {"kinetics", kinetics_item("d.mp4", "validation", "run"), std::nullopt},
      {"kinetics", kinetics_item("e.mp4", "train", nullptr), std::nullopt},
      {"kinetics", kinetics_item("", "train", "run"), std::nullopt},
      {"kinetics", kinetics_item("f.mp4", "train", "../x"), std::nullopt},
      {"kinetics", kinetics_item("clips/..", "train", "run"), std::nullopt},
      {"davis", kinetics_item("g.mp4", "train", "run"), std::nullopt},
  };
  for (const Case& c : cases) {
    // A new temp folder per case, so folders made by one case cannot satisfy another case's
    // existence checks.
    const odp::testing::TempDir temp;
    const std::string base = temp.path() + "/ds1-v1.0-" + c.format;
    const auto path = te::get_video_save_path(base, c.item, c.format, "v1.0");
    if (c.relative_path) {
      EXPECT_EQ(path, base + "/" + *c.relative_path) << c.item;
      // On success the function must also have created the target's parent folder.
      EXPECT_TRUE(fs::is_directory(fs::path(*path).parent_path())) << c.item;
    } else {
      EXPECT_EQ(path, std::nullopt) << c.item;
      // On refusal nothing is created, not even the base folder.
      EXPECT_FALSE(fs::exists(base)) << c.item;
    }
  }
}

class DownloadSegmentVideosTest : public odp::testing::ExportFixture {};

TEST_F(DownloadSegmentVideosTest, WholeVideosOfKinetics) {
  // The stage only copies bytes, so any body serves as the video.
  const std::string video_bytes = "not really an mp4, the stage does not decode videos";
  const std::string url = put_object("clips/abc.mp4", video_bytes);

  const Json saved = kinetics_item("clips/abc.mp4", "train", "dance", url);
  const Json no_url = kinetics_item("nourl.mp4", "val", "run");
  // The next three items break fileInfo in different ways; each must give an error log line rather
  // than stop the run.
  Json no_file_info = kinetics_item("x.mp4", "train", "run", url);
  no_file_info.erase("fileInfo");
  Json empty_file_info = kinetics_item("y.mp4", "train", "run", url);
  empty_file_info["fileInfo"] = Json::array();
  Json no_video = kinetics_item("z.mp4", "train", "run", url);
  no_video["fileInfo"][0].erase("video");
  // The URL points at an object that was never stored, so its download fails.
  const Json missing =
      kinetics_item("missing.mp4", "test", "run", platform().object_url("clips/missing.mp4"));
  // A different source path but the same base name, split and category as saved, so it aims at
  // videos/train/dance/abc.mp4 and must be skipped through the claimed set.
  const Json same_target = kinetics_item("other/abc.mp4", "train", "dance", url);
  // Placed last to show that processing goes on past every earlier failure.
  const Json after = kinetics_item("after.mp4", "unassigned", "run", url);

  te::ClaimedPaths claimed;
  const Json result = te::download_segment_videos(
      {saved, no_url, no_file_info, empty_file_info, no_video, missing, same_target, after},
      "kinetics", "ds1-v1.0-kinetics", "v1.0", claimed);

  // Only the two saved items come back, in input order.
  EXPECT_EQ(result, Json::array({saved, after}));
  EXPECT_EQ(
      files_under("ds1-v1.0-kinetics"),
      (std::vector<std::string>{"videos/train/dance/abc.mp4", "videos/unassigned/run/after.mp4"}));
  EXPECT_EQ(odp::testing::read_file("ds1-v1.0-kinetics/videos/train/dance/abc.mp4"), video_bytes);
  // The item without an address still had its folder made.
  EXPECT_TRUE(fs::is_directory("ds1-v1.0-kinetics/videos/val/run"));

  EXPECT_TRUE(logs.contains(spdlog::level::info,
                            "Video file saved at: ds1-v1.0-kinetics/videos/train/dance/abc.mp4"));
  EXPECT_TRUE(logs.contains(spdlog::level::warn,
                            "Skipping download for nourl.mp4 - Invalid path or missing URL"));
  // No fileInfo, an empty one, a first entry without its video, a failed download.
  EXPECT_EQ(logs.count(spdlog::level::err, "Error downloading dataset item: "), 4u);
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Skipping download for other/abc.mp4 - "));
  // The signed URL's signature query must appear in no log line, not even in the failed download's
  // error.
  EXPECT_FALSE(logs.contains("X-Signature"));
}

TEST_F(DownloadSegmentVideosTest, CocoVideoItemWithoutAVideoIsLeftOut) {
  // No frames, so no video: the annotation writers must not hear of it.
  const Json no_frames = {{"_id", "v1"}, {"fileInfo", Json::array()}};
  te::ClaimedPaths claimed;
  EXPECT_EQ(te::download_segment_videos({no_frames}, "mscoco_video", "ds1-v1.0-mscoco_video",
                                        "v1.0", claimed),
            Json::array());
  // Nothing is written for such an item either.
  EXPECT_EQ(files_under("ds1-v1.0-mscoco_video"), std::vector<std::string>{});
}

TEST_F(DownloadSegmentVideosTest, CocoVideoItemWhoseVideoBelongsToAnotherItemIsLeftOut) {
  // Two items whose frames lie in folders of one name: both would name the
  // video videos/train/clip01.mp4.
  const auto coco_item = [this](const std::string& id, const std::string& folder) {
    // Three frames, 000000.jpg to 000002.jpg, are stored under folder/clip01/, so both items name
    // their video clip01.
    Json frames = Json::object();
    for (int n = 0; n < 3; ++n) {
      const std::string name = "00000" + std::to_string(n) + ".jpg";
      frames[std::to_string(n)] = {{"filename", name},
                                   {"fileLocation", put_image(folder + "/clip01/" + name, n + 1)}};
    }
    return Json{{"_id", id},
                {"fps", 10},
                {"fileInfo", Json::array({{{"frames", frames}}})},
                {"annotationInfo", Json::array({{{"version", "v1.0"}, {"itemSetType", "train"}}})}};
  };
  const Json first = coco_item("v1", "a");
  const Json second = coco_item("v2", "b");
  te::ClaimedPaths claimed;
  const Json handled = te::download_segment_videos({first, second}, "mscoco_video",
                                                   "ds1-v1.0-mscoco_video", "v1.0", claimed);
  // The first item claims videos/train/clip01.mp4 and the second is left out of the result.
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0]["_id"], "v1");
  EXPECT_EQ(files_under("ds1-v1.0-mscoco_video"),
            std::vector<std::string>{"videos/train/clip01.mp4"});
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Skipping video clip01.mp4 - "));
}

TEST_F(DownloadSegmentVideosTest, EmptyElementAndWrongKinds) {
  te::ClaimedPaths claimed;
  // Empty input gives an empty list and writes no log line. Input that is not a list throws
  // TypeError rather than being read as empty.
  EXPECT_EQ(te::download_segment_videos(Json::array(), "kinetics", "out", "v1.0", claimed),
            Json::array());
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_THROW(te::download_segment_videos(Json("x"), "kinetics", "out", "v1.0", claimed),
               odp::TypeError);
}

}  // namespace
