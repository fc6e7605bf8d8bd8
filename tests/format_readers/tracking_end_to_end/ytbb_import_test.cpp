// A YouTube-BoundingBoxes dataset (frames "<id>_<n>.jpg", boxes_train.csv
// and boxes_validation.csv with fractions of the frame) registered and
// imported: each frame holds its row's box in pixels of the size read from
// the frame's header, and no signed address reaches the logs.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/json_writer.hpp"
#include "import_harness.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::testing::ImportHarness;

namespace {

// The column order of both CSV files. The xmin, xmax, ymin and ymax values are fractions of the
// frame size.
constexpr std::string_view kHeader =
    "youtube_id,timestamp_ms,class_id,class_name,object_id,object_presence,xmin,xmax,ymin,ymax\n";

// A table file: the header, then `rows`.
std::string boxes_table(std::string_view rows) {
  // Each call gives a fresh copy of the header, with the rows appended as given.
  std::string table(kHeader);
  table += rows;
  return table;
}

// Every video is registered from a folder of still frames with no seqinfo. The expected sizes
// therefore can only come from the JPEG headers: 200x100 for vid_A and 40x80 for vidB.
TEST(YoutubeBbImport, FramesHoldPixelBoxesOfTheirRows) {
  ImportHarness harness;
  const std::string folder = harness.dir().file("user/ytbb");
  // vid_A in train: rows out of time order; vidB in val: a timestamp tie.
  for (int n = 0; n < 3; ++n) {
    // The frame index follows the last underscore. vid_A's own underscore stays in its id, as the
    // "vid_A" sequence_name checked below shows.
    odp::testing::write_file(folder + "/frames/vid_A_" + std::to_string(n) + ".jpg",
                             odp::testing::make_test_jpeg(200, 100, n + 1));
  }
  for (int n = 0; n < 2; ++n) {
    odp::testing::write_file(folder + "/frames/vidB_" + std::to_string(n) + ".jpg",
                             odp::testing::make_test_jpeg(40, 80, n + 7));
  }
  // The rows are written as 2000, 0, 1000 ms. The expected boxes put the 0 ms row on frame 0 and
  // the 2000 ms row on frame 2, so frames follow timestamp order, not file order.
  odp::testing::write_file(folder + "/boxes_train.csv",
                           boxes_table("vid_A,2000,0,dog,0,present,0.5,1.0,0.5,1.0\n"
                                       "vid_A,0,0,dog,0,present,0.0,0.25,0.0,0.5\n"
                                       "vid_A,1000,1,cat,0,present,0.25,0.5,0.25,0.75\n"));
  // Both rows share 500 ms. The present row lands on frame 0 and the absent one on frame 1, which
  // keeps the tie in file order.
  odp::testing::write_file(folder + "/boxes_validation.csv",
                           boxes_table("vidB,500,0,bird,0,present,0.0,0.5,0.0,0.5\n"
                                       "vidB,500,0,bird,1,absent,0.5,1.0,0.5,1.0\n"));

  const std::string dataset_id = harness.register_and_import("youtube_bb", folder);
  const auto items = harness.video_items(dataset_id);
  // One video item per youtube_id, from two separate tables.
  ASSERT_EQ(items.size(), 2u);
  std::map<std::string, Json> by_video;
  // Re-keys the items by sequence name, because the harness keys them by first-frame path.
  for (const auto& [first_frame, item] : items) by_video[item.value("sequence_name", "")] = item;

  const Json& a = by_video["vid_A"];
  EXPECT_EQ(a["versionInfo"][0]["itemSetType"], "train");
  EXPECT_EQ(a["total_frames"], 3);
  EXPECT_EQ(a["video_width"], 200);
  EXPECT_EQ(a["video_height"], 100);
  const Json& a_frames = a["fileInfoResponse"][0]["frames"];
  // Boxes are [x, y, width, height] in pixels. Frame 1 of vid_A gives 0.25*200=50, 0.25*100=25,
  // (0.5-0.25)*200=50, (0.75-0.25)*100=50.
  const auto box = [](const Json& frame) { return frame["annotations"][0]["bbox"]; };
  EXPECT_EQ(box(a_frames["0"]), Json::array({0.0, 0.0, 50.0, 50.0}));
  EXPECT_EQ(box(a_frames["1"]), Json::array({50.0, 25.0, 50.0, 50.0}));
  EXPECT_EQ(a_frames["1"]["annotations"][0]["category"], "cat");
  EXPECT_EQ(box(a_frames["2"]), Json::array({100.0, 50.0, 100.0, 50.0}));
  // Area is width times height in pixels: 100 * 50 = 5000.
  EXPECT_EQ(a_frames["2"]["annotations"][0]["area"], 5000.0);

  const Json& b = by_video["vidB"];
  // Rows from boxes_validation.csv put the video in "val".
  EXPECT_EQ(b["versionInfo"][0]["itemSetType"], "val");
  EXPECT_EQ(b["video_width"], 40);
  EXPECT_EQ(b["video_height"], 80);
  const Json& b_frames = b["fileInfoResponse"][0]["frames"];
  EXPECT_EQ(box(b_frames["0"]), Json::array({0.0, 0.0, 20.0, 40.0}));
  EXPECT_EQ(b_frames["1"]["annotations"][0]["visibility"], "absent");
  // An absent row still carries its box: 0.5*40=20, 0.5*80=40, with both sides 20 by 40.
  EXPECT_EQ(box(b_frames["1"]), Json::array({20.0, 40.0, 20.0, 40.0}));

  // Neither job's standard error may contain a signed-URL query marker.
  EXPECT_EQ(harness.job_logs().find("X-Signature"), std::string::npos) << harness.job_logs();
}

}  // namespace
