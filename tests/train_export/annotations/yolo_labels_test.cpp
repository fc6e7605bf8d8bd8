/*
 * Checks the YOLO label writer. write_yolo_labels writes one text file per image under
 * labels/<split>/ and then data.yaml. get_categories_id_map numbers the categories, and
 * write_data_yaml writes the names with YAML quoting. Items come from the shared image_item and
 * annotation fixtures; the numbers below follow from a 640 by 480 image size. Tests cover line
 * formats, faulty annotations, label placement, empty category sets and clashing label names.
 */
#include "train_export/annotations/yolo_labels.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "train_export/annotations/fixtures.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::read_file;
using odp::testing::TempDir;
using namespace odp::train_export;
using odp::train_export::testing::annotation;
using odp::train_export::testing::image_item;

namespace {

// A box line holds the class, centre x, centre y, width and height divided by 640 and 480 and
// printed with six decimals. For example, [0, 0, 10, 10] gives 5/640 = 0.007812 and 5/480 =
// 0.010417. A polygon adds its own line in shortest form: 64/640 = 0.1 and 144/480 = 0.3. Label
// names drop only the last extension and the folders, so shots/a.b.jpg becomes a.b.txt, and an
// image without annotations gets an empty file.
TEST(WriteYoloLabels, WritesBoxAndPolygonLinesAndDataYaml) {
  TempDir dir;
  const Json items = Json::array({
      image_item("shots/a.b.jpg", "train",
                 Json::array({annotation("person", Json::parse("[0, 0, 10, 10]")),
                              annotation("car", Json::parse("[64, 48, 128, 96]"),
                                         Json::parse("[[64, 48, 192, 48, 192, 144]]"))})),
      image_item("c.png", "val", Json::array()),
  });
  write_yolo_labels(dir.path(), items_of(items), "v1.0");

  EXPECT_EQ(read_file(dir.file("labels/train/a.b.txt")),
            "0 0.007812 0.010417 0.015625 0.020833\n"
            "1 0.200000 0.200000 0.200000 0.200000\n"
            "1 0.1 0.1 0.3 0.1 0.3 0.3\n");
  EXPECT_EQ(read_file(dir.file("labels/val/c.txt")), "");
  EXPECT_EQ(read_file(dir.file("data.yaml")),
            "names:\n  0: person\n  1: car\nnc: 2\n"
            "test: images/test\ntrain: images/train\nval: images/val\n");
}

// A fault drops that annotation's lines, or its bad polygon, and every other line stays. Three
// error lines are logged in all.
TEST(WriteYoloLabels, SkipsFaultyAnnotationsAndKeepsTheRest) {
  TempDir dir;
  LogCapture logs;
  Json no_category = Json::parse(R"({"bbox": [0, 0, 64, 48]})");
  const Json items = Json::array({image_item(
      "x.jpg", "train",
      Json::array({
          annotation("cat", Json::parse("[0, 0, 64, 48]")),
          annotation("", Json::parse("[0, 0, 64, 48]")),  // unknown category
          no_category,
          // The second polygon holds text: only the first is kept.
          annotation("cat", Json::parse("[0, 0, 64, 48]"),
                     Json::parse(R"([[64, 48, 128, 96], [1, "a", 2, 3]])")),
          // A flat list is no list of polygons: the box line stays.
          annotation("cat", Json::parse("[0, 0, 64, 48]"), Json::parse("[64, 48, 128, 96]")),
          // Boxes beyond the image are written as they come.
          annotation("cat", Json::parse("[700, 0, 80, 48]")),
          annotation("cat", Json::parse(R"(["0", 0, 64, 48])")),
      }))});
  write_yolo_labels(dir.path(), items_of(items), "v1.0");

  EXPECT_EQ(read_file(dir.file("labels/train/x.txt")),
            "0 0.050000 0.050000 0.100000 0.100000\n"
            "0 0.050000 0.050000 0.100000 0.100000\n"
            "0 0.1 0.1 0.2 0.2\n"
            "0 0.050000 0.050000 0.100000 0.100000\n"
            "0 1.156250 0.050000 0.125000 0.100000\n");
  // get_categories_id_map leaves the empty name out, so it is unknown when lines are written; the
  // double space is that empty name.
  EXPECT_EQ(logs.count(spdlog::level::warn, "Unknown category  in x.jpg"), 1u);
  EXPECT_TRUE(
      logs.contains(spdlog::level::err, "Error processing annotation in x.jpg: 'category'"));
  EXPECT_EQ(logs.count(spdlog::level::err, "Error processing annotation in x.jpg"), 3u);
}

// Any non-empty split, "unassigned" included, gets a folder under labels. A null or empty split is
// skipped with a warning, and "../outside" is skipped without creating anything. A name without an
// extension simply gains .txt.
TEST(WriteYoloLabels, PlacesLabelFilesBySplit) {
  TempDir dir;
  LogCapture logs;
  const Json boxes = Json::array({annotation("cat", Json::parse("[0, 0, 64, 48]"))});
  const Json items = Json::array({
      image_item("u.jpg", "unassigned", boxes),
      image_item("none.jpg", nullptr, boxes),
      image_item("empty.jpg", "", boxes),
      image_item("evil.jpg", "../outside", boxes),
      image_item("noext", "test", boxes),
  });
  write_yolo_labels(dir.path(), items_of(items), "v1.0");

  EXPECT_TRUE(fs::exists(dir.file("labels/unassigned/u.txt")));
  EXPECT_TRUE(fs::exists(dir.file("labels/test/noext.txt")));
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Skipping none.jpg - no valid set type"));
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Skipping empty.jpg - no valid set type"));
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Skipping evil.jpg - unsafe label path"));
  EXPECT_FALSE(fs::exists(dir.file("outside")));
  // Only the split folders of the two kept items were made.
  std::size_t folders = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.file("labels"))) ++folders;
  EXPECT_EQ(folders, 2u);
}

// Label files are written before data.yaml, so after the "Categories dictionary is empty"
// ValueError, a.txt exists and data.yaml does not.
TEST(WriteYoloLabels, FailsWithoutCategoriesAfterWritingLabels) {
  TempDir dir;
  const Json items = Json::array({image_item("a.jpg", "train", Json::array())});
  EXPECT_THROW(
      {
        try {
          write_yolo_labels(dir.path(), items_of(items), "v1.0");
        } catch (const odp::ValueError& error) {
          EXPECT_STREQ(error.what(), "Categories dictionary is empty");
          throw;
        }
      },
      odp::ValueError);
  EXPECT_TRUE(fs::exists(dir.file("labels/train/a.txt")));
  EXPECT_FALSE(fs::exists(dir.file("data.yaml")));
}

// a/pic.jpg and b/pic.png both map to labels/train/pic.txt; the later, empty content is what
// stays, and a warning is logged.
TEST(WriteYoloLabels, WarnsWhenTwoImagesShareALabelFile) {
  TempDir dir;
  LogCapture logs;
  const Json items = Json::array({
      image_item("a/pic.jpg", "train",
                 Json::array({annotation("cat", Json::parse("[0, 0, 64, 48]"))})),
      image_item("b/pic.png", "train", Json::array()),
  });
  write_yolo_labels(dir.path(), items_of(items), "v1.0");
  EXPECT_EQ(read_file(dir.file("labels/train/pic.txt")), "");
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "shared by more than one image"));
}

// Numbering starts at the given id and follows first-seen order, skipping the empty name and
// repeats. Only target-version annotations count, so "old" under v0.9 is left out.
TEST(GetCategoriesIdMap, NumbersInFirstSeenOrderFromTheStartId) {
  const Json items = Json::array({
      image_item("a.jpg", "train",
                 Json::array({annotation("dog", Json::array()), annotation("", Json::array()),
                              annotation("cat", Json::array()), annotation("dog", Json::array())})),
      image_item("b.jpg", "val", Json::array({annotation("bird", Json::array())})),
      image_item("c.jpg", "val", Json::array({annotation("old", Json::array())}), 640, 480, "v0.9"),
  });
  const CategoryIds ids = get_categories_id_map(items_of(items), 1, "v1.0");
  const std::vector<CategoryIds::Entry> expected{{"dog", 1}, {"cat", 2}, {"bird", 3}};
  EXPECT_EQ(ids.entries(), expected);
}

// "a: b" and "yes" get single quotes, and a line break switches to double quotes with an escape.
// The "sub" folder is created. An empty id set raises ValueError before any file is made.
TEST(WriteDataYaml, QuotesNamesThatWouldChangeMeaning) {
  TempDir dir;
  CategoryIds ids;
  ids.insert("a: b", 0);
  ids.insert("yes", 1);
  ids.insert("line\nbreak", 2);
  write_data_yaml(ids, dir.file("sub/data.yaml"));
  EXPECT_EQ(read_file(dir.file("sub/data.yaml")),
            "names:\n  0: 'a: b'\n  1: 'yes'\n  2: \"line\\nbreak\"\nnc: 3\n"
            "test: images/test\ntrain: images/train\nval: images/val\n");
  EXPECT_THROW(write_data_yaml(CategoryIds{}, dir.file("empty.yaml")), odp::ValueError);
  EXPECT_FALSE(fs::exists(dir.file("empty.yaml")));
}

}  // namespace
