// A DAVIS tree (JPEGImages/<video>, Annotations/<video>) registered: the
// user's side restructures it into splits and renames the masks in its
// staging copy, the server renames them again; the imported items carry the
// objects of every mask shape on their own frames and their folders' split.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../davis_mask_import/mask_shapes.hpp"
#include "core/json_writer.hpp"
#include "core/paths.hpp"
#include "import_harness.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::ImportHarness;

namespace {

TEST(DavisImport, MaskShapesOnTheirFramesAndSplitsFromTheFolders) {
  ImportHarness harness;
  const std::string folder = harness.dir().file("user/davis");
  const cv::Mat masks[] = {odp::testing::single_pixel_mask(), odp::testing::rectangle_mask(),
                           odp::testing::two_blobs_mask(), odp::testing::ring_mask(),
                           odp::testing::values_3_and_255_mask()};
  for (int frame = 0; frame < 5; ++frame) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "%05d", frame);
    odp::testing::write_file(folder + "/JPEGImages/shapes/" + stem + ".jpg",
                             odp::testing::make_test_jpeg(64, 48, frame + 1));
    odp::testing::write_file(folder + "/Annotations/shapes/" + stem + ".png",
                             odp::testing::mask_png(masks[frame]));
  }

  const std::string dataset_id = harness.register_and_import("davis", folder);
  EXPECT_TRUE(fs::exists(folder + "/Annotations/shapes/00000.png"));  // the user's tree unchanged

  // Frame number -> (split of its folder, its objects' boxes).
  std::map<std::string, std::pair<std::string, Json>> frames;
  for (const auto& [first_frame, item] : harness.video_items(dataset_id)) {
    EXPECT_EQ(item["sequence_name"], "shapes");
    EXPECT_EQ(item["video_height"], 48);
    EXPECT_EQ(item["video_width"], 64);
    const std::string split = item["versionInfo"][0]["itemSetType"].get<std::string>();
    for (const auto& [key, frame] : item["fileInfoResponse"][0]["frames"].items()) {
      const std::string cloud_path = frame["cloudPath"].get<std::string>();
      EXPECT_NE(cloud_path.find("/JPEGImages/" + split + "/shapes/"), std::string::npos)
          << cloud_path;
      Json boxes = Json::array();
      for (const Json& annotation : frame.value("annotations", Json::array())) {
        boxes.push_back(
            {annotation["bbox"], annotation["area"], annotation["segmentation"].size()});
      }
      frames[key] = {split, boxes};
    }
  }
  ASSERT_EQ(frames.size(), 5u) << odp::dump_json(Json(harness.video_items(dataset_id)));
  EXPECT_EQ(frames["0"].second, Json::parse("[[[10,20,1,1],1.0,0]]"));
  EXPECT_EQ(frames["1"].second, Json::parse("[[[5,8,10,10],100.0,1]]"));
  EXPECT_EQ(frames["2"].second, Json::parse("[[[2,2,42,32],32.0,2]]"));
  EXPECT_EQ(frames["3"].second, Json::parse("[[[20,10,20,20],300.0,1]]"));
  EXPECT_EQ(frames["4"].second, Json::parse("[[[0,0,4,4],16.0,1],[[50,40,4,4],16.0,1]]"));
}

}  // namespace
