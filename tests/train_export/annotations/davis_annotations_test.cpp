/*
 * Checks the DAVIS-style YOLO writer. It writes one label file per frame and category under
 * labels/<split>, lists those files per split under ImageSets, and names the classes in data.yaml.
 * The tests trace how boxes and polygons are normalised, clamped or skipped, how a version
 * mismatch or a missing category is logged, and how names that would leave the output folder are
 * refused. They also check what the writer prints to stdout when one category appears in several
 * splits.
 */
#include "train_export/annotations/davis_annotations.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::read_file;
using odp::testing::TempDir;
using namespace odp::train_export;

namespace {

// A video item whose fileInfo lists the frames "0", "1", ... as 00000.jpg,
// 00001.jpg, ... and whose annotationInfo holds `entries`.
Json davis_item(const Json& entries, int frame_count) {
  Json frames = Json::object();
  for (int i = 0; i < frame_count; ++i) {
    // The name is built as "0000" plus the index, so it has five digits only for indices below 10.
    frames[std::to_string(i)] = Json{{"filename", "clips/0000" + std::to_string(i) + ".jpg"}};
  }
  return Json{{"_id", "video"},
              {"fileInfo", Json::array({Json{{"frames", frames}}})},
              {"annotationInfo", entries}};
}

// The version defaults to the export's "v1.0". Passing any other version makes the writer skip
// that entry.
Json entry(const std::string& split, const Json& frames, const std::string& version = "v1.0") {
  return Json{{"version", version}, {"itemSetType", split}, {"frames", frames}};
}

TEST(WriteDavisYoloAnnotations, WritesLabelsSplitListsAndDataYaml) {
  TempDir dir;
  LogCapture logs;
  const Json items = Json::array({davis_item(
      Json::array({
          entry("train", Json::parse(R"({
            "0": [{"category": "bear", "segmentation": [[183, 110, 366, 220]]},
                  {"category": "bear", "segmentation": [[0, 0, 36.6, 22, 7], [1, 2, 3]]}],
            "1": [{"category": "dog", "bbox": [1, 2, 3]},
                  {"category": "Bear", "bbox": [0, 0, 36, 22], "segmentation": [[0, 0, 366, 220]]},
                  {"bbox": [0, 0, 1, 1]}],
            "9": [{"category": "dog", "bbox": [0, 0, 1, 1]}]})")),
          entry("val",
                Json::parse(R"({"2": [{"category": "cat", "bbox": [0.5, 0.5, 0.2, 0.2]}]})")),
          entry("val", Json::parse(R"({"3": [{"category": "old"}]})"), "v0.9"),
      }),
      4)});
  // Stdout is captured so the test can show that nothing is printed when no category spans two
  // splits.
  testing::internal::CaptureStdout();
  write_davis_yolo_annotations(dir.path(), items_of(items), "v1.0");
  const std::string out = testing::internal::GetCapturedStdout();

  // Without a size the frame is 366 x 220; polygons keep pairs only.
  EXPECT_EQ(read_file(dir.file("labels/train/00000_bear.txt")),
            "1 0.500000 0.500000 1.000000 1.000000\n"
            "1 0.000000 0.000000 0.100000 0.100000\n");
  // The dog box has three values, so its file is created empty, yet it is still listed in
  // ImageSets/train.txt below.
  EXPECT_EQ(read_file(dir.file("labels/train/00001_dog.txt")), "");
  // A segmentation wins over the box.
  EXPECT_EQ(read_file(dir.file("labels/train/00001_Bear.txt")),
            "0 0.000000 0.000000 1.000000 1.000000\n");
  // The box [0.5, 0.5, 0.2, 0.2] is normalised and has c < a, so it is copied unchanged as YOLO
  // values with class 2 (cat).
  EXPECT_EQ(read_file(dir.file("labels/val/00002_cat.txt")),
            "2 0.500000 0.500000 0.200000 0.200000\n");
  // Frame "9" is missing from fileInfo, which only lists frames 0 to 3.
  EXPECT_FALSE(fs::exists(dir.file("labels/train/00009_dog.txt")));  // frame not in fileInfo

  EXPECT_EQ(read_file(dir.file("ImageSets/train.txt")),
            "00000_bear.txt\n00001_Bear.txt\n00001_dog.txt\n");
  EXPECT_EQ(read_file(dir.file("ImageSets/val.txt")), "00002_cat.txt\n");
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Saved split file for train with 4 entries"));
  // Class ids follow a byte-order sort, in which "Bear" comes before "bear". The v0.9 category
  // "old" never appears.
  EXPECT_EQ(read_file(dir.file("data.yaml")),
            "train: images/train\nval: images/val\ntest: images/test\n\n"
            "names:\n  0: Bear\n  1: bear\n  2: cat\n  3: dog\n");

  EXPECT_EQ(logs.count(spdlog::level::warn, "Skipping annotation - version mismatch"), 1u);
  // An annotation with no category is reported with the text "None".
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Skipping annotation - invalid category: None"));
  EXPECT_TRUE(logs.contains(spdlog::level::info,
                            "Categories collected: {'Bear': 0, 'bear': 1, 'cat': 2, 'dog': 3}"));
  EXPECT_EQ(out, "");
}

TEST(WriteDavisYoloAnnotations, BoxStepsWarnClampOrSkip) {
  TempDir dir;
  LogCapture logs;
  Json wide = davis_item(
      Json::array({entry("train",
                         Json::parse(R"({"0": [{"category": "a", "bbox": [90, 10, 114, 30]}]})"))}),
      1);
  wide["width"] = 100;
  wide["height"] = 100;
  Json negative = davis_item(
      Json::array({entry("test", Json::parse(R"({"0": [{"category": "b", "bbox": [1, 1, 5, 5]},
                                                      {"category": "c", "segmentation": [[10, 10, 20, 20]]}]})"))}),
      1);
  negative["width"] = -1;
  Json real_size = davis_item(
      Json::array({entry("val", Json::parse(R"({"0": [{"category": "d", "bbox": [1, 1, 5, 5]},
                                                     {"category": "e", "segmentation": [[320, 240, 640, 480]]}]})"))}),
      1);
  real_size["width"] = 640.0;
  real_size["height"] = 480;
  const Json items = Json::array({wide, negative, real_size});
  write_davis_yolo_annotations(dir.path(), items_of(items), "v1.0");

  // The box [90, 10, 114, 30] on a 100 x 100 frame is read as corners. Its centre x is (90 + 114)
  // / 2 / 100 = 1.02, which is logged and then clamped to 1.0, and its width is 24 / 100 = 0.24.
  EXPECT_EQ(read_file(dir.file("labels/train/00000_a.txt")),
            "0 1.000000 0.200000 0.240000 0.200000\n");
  EXPECT_TRUE(logs.contains(
      spdlog::level::warn,
      "Normalized bbox out of bounds for 00000: center=(1.020, 0.200), size=(0.240, 0.200)"));

  EXPECT_EQ(read_file(dir.file("labels/test/00000_b.txt")), "");
  // The height falls back to 220 because the item has none, while the width of -1 makes the box
  // unusable.
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Invalid image dimensions for 00000: -1x220"));
  // The polygon is still written. Its x values divided by -1 are clamped to 0, and its y values
  // become 10 / 220 = 0.045455 and 20 / 220 = 0.090909.
  EXPECT_EQ(read_file(dir.file("labels/test/00000_c.txt")),
            "2 0.000000 0.045455 0.000000 0.090909\n");
  // Only the file with content is listed here; b's empty file is left out.
  EXPECT_EQ(read_file(dir.file("ImageSets/test.txt")), "00000_c.txt\n");

  EXPECT_EQ(read_file(dir.file("labels/val/00000_d.txt")), "");
  // A width of 640.0 is a double, so the box conversion throws. The error is logged and the debug
  // line repeats the box and the size.
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Error converting bbox for 00000: "));
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "bbox=[1, 1, 5, 5], img_size=(640.0, 480)"));
  // The segmentation is unaffected by that error: [320, 240, 640, 480] on 640 x 480 gives 0.5 0.5
  // 1 1, with class 4 (e).
  EXPECT_EQ(read_file(dir.file("labels/val/00000_e.txt")),
            "4 0.500000 0.500000 1.000000 1.000000\n");
  EXPECT_EQ(read_file(dir.file("ImageSets/val.txt")), "00000_e.txt\n");
}

TEST(WriteDavisYoloAnnotations, OtherSplitsGetTheirOwnFoldersAndUnsafeNamesAreSkipped) {
  TempDir dir;
  LogCapture logs;
  const Json items = Json::array({davis_item(
      Json::array({
          entry("unassigned", Json::parse(R"({"0": [{"category": "cat", "bbox": [0, 0, 1, 1]}]})")),
          entry("train", Json::parse(R"({"1": [{"category": "../../x", "bbox": [0, 0, 1, 1]},
                                              {"category": "cat", "bbox": [0, 0, 1, 1]}]})")),
          entry("../evil", Json::parse(R"({"2": [{"category": "cat", "bbox": [0, 0, 1, 1]}]})")),
      }),
      3)});
  testing::internal::CaptureStdout();
  write_davis_yolo_annotations(dir.path(), items_of(items), "v1.0");
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_TRUE(fs::exists(dir.file("labels/unassigned/00000_cat.txt")));
  EXPECT_EQ(read_file(dir.file("ImageSets/unassigned.txt")), "00000_cat.txt\n");
  EXPECT_EQ(read_file(dir.file("ImageSets/train.txt")), "00001_cat.txt\n");
  // The two warnings come from the category "../../x" and the split "../evil".
  EXPECT_EQ(logs.count(spdlog::level::warn, "Skipping annotation - unsafe label path"), 2u);
  EXPECT_FALSE(fs::exists(dir.file("x.txt")));
  EXPECT_FALSE(fs::exists(dir.file("labels/evil")));
  // The split set keeps growing in entry order and already includes "../evil", even though that
  // entry's label was refused.
  EXPECT_EQ(out,
            "Category 'cat' found in multiple splits: {'unassigned', 'train'}\n"
            "Category 'cat' found in multiple splits: {'unassigned', 'train', '../evil'}\n");
}

// An export with no items still creates the three standard label folders and ImageSets, and writes
// a data.yaml whose names list is empty.
TEST(WriteDavisYoloAnnotations, EmptyExportWritesFoldersAndBareDataYaml) {
  TempDir dir;
  write_davis_yolo_annotations(dir.path(), ItemList{}, "v1.0");
  for (const char* folder : {"labels/train", "labels/val", "labels/test", "ImageSets"}) {
    EXPECT_TRUE(fs::is_directory(dir.file(folder))) << folder;
  }
  EXPECT_TRUE(fs::is_empty(dir.file("ImageSets")));
  EXPECT_EQ(read_file(dir.file("data.yaml")),
            "train: images/train\nval: images/val\ntest: images/test\n\nnames:\n");
}

}  // namespace
