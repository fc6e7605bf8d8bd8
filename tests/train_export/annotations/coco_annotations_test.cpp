/*
 * Checks the MSCOCO writer from two sides: what it writes to disk and the entries it builds. On
 * disk, one annotations file is written per split that has items, and every file shares one
 * category table. In the entries, image ids and annotation ids stay consistent when items or
 * annotations are skipped. Log lines name skipped items but never print their signed locations. A
 * failed write keeps the earlier file and leaves no partial one behind.
 */
#include "train_export/annotations/coco_annotations.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "train_export/annotations/fixtures.hpp"
#include "train_export/annotations/yolo_labels.hpp"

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

// Passed in as the clock, so every "date_captured" holds this fixed text and the dumped JSON can
// be compared exactly.
std::string fixed_clock() {
  return "2025-03-25 10:00:00";
}

TEST(WriteMscocoAnnotationFiles, WritesOneFilePerSplitWithItems) {
  TempDir dir;
  LogCapture logs;
  const Json items = Json::array({
      image_item("v/1.jpg", "val", Json::array({annotation("dog", Json::parse("[1, 2, 3, 4]"))})),
      image_item("t/2.jpg", "train", Json::array({annotation("cat", Json::parse("[1, 2, 3, 4]"))})),
      image_item("3.jpg", "unassigned",
                 Json::array({annotation("caf\xc3\xa9", Json::parse("[1, 2, 3, 4]"))})),
  });
  // The val item comes first in the list, yet the log order checked below shows train.json is
  // still created before val.json.
  write_mscoco_annotation_files(dir.path(), items_of(items), "v1.0", fixed_clock);

  // No item carries "test", so no test.json is written and none is even announced in the log.
  EXPECT_FALSE(fs::exists(dir.file("annotations/test.json")));
  EXPECT_FALSE(logs.contains("test.json"));
  const auto info = logs.messages(spdlog::level::info);
  // Returns the index of an exact info line, or info.size() when that line is absent. The second
  // check therefore only proves that "Created mscoco val.json" was logged.
  const auto position = [&](const std::string& line) {
    return std::find(info.begin(), info.end(), line) - info.begin();
  };
  EXPECT_LT(position("Created mscoco train.json"), position("Creating mscoco val.json"));
  EXPECT_LT(position("Created mscoco val.json"), static_cast<long>(info.size()));

  const std::string train_text = read_file(dir.file("annotations/train.json"));
  EXPECT_NE(train_text.back(), '\n');
  EXPECT_NE(train_text.find("caf\\u00e9"), std::string::npos);  // ASCII only
  const Json train = Json::parse(train_text);
  const Json val = Json::parse(read_file(dir.file("annotations/val.json")));
  // Every category of the export, also those only met in unassigned items.
  EXPECT_EQ(train["categories"], val["categories"]);
  // Category ids follow the order in which categories are first met across all items: dog (from
  // the val item) gets 1, cat gets 2, and café (met only in the unassigned item) gets 3.
  EXPECT_EQ(odp::dump_json(train["categories"]),
            R"([{"id": 1, "name": "dog", "supercategory": ""}, )"
            R"({"id": 2, "name": "cat", "supercategory": ""}, )"
            R"({"id": 3, "name": "caf\u00e9", "supercategory": ""}])");
  // Only the base name is kept, so "t/2.jpg" becomes "2.jpg".
  EXPECT_EQ(train["images"][0]["file_name"], "2.jpg");
  EXPECT_EQ(train["annotations"][0]["category_id"], 2);
}

// No item here has a usable split, so the annotations folder is created but left empty.
TEST(WriteMscocoAnnotationFiles, WritesNoFileWhenNoItemHasASplit) {
  TempDir dir;
  const Json items = Json::array({image_item("a.jpg", "unassigned", Json::array())});
  write_mscoco_annotation_files(dir.path(), items_of(items), "v1.0", fixed_clock);
  EXPECT_TRUE(fs::is_directory(dir.file("annotations")));
  EXPECT_TRUE(fs::is_empty(dir.file("annotations")));
}

TEST(GetMscocoEntries, ImageAndAnnotationIdsStayInStep) {
  LogCapture logs;
  Json no_height =
      image_item("b.jpg", "train", Json::array({annotation("cat", Json::parse("[1, 1, 1, 1]"))}));
  // Without a height, b.jpg is dropped from the images. c.jpg therefore gets image id 2, and the
  // annotations below must point at 2 as well.
  no_height.erase("height");
  const Json items = Json::array({
      image_item("a.jpg", "train", Json::array()),
      no_height,
      image_item(
          "c.jpg", "train",
          Json::array({
              annotation("cat", Json::parse("[10, 20, 30, 40.5]")),
              Json::parse(R"({"bbox": [1, 2, 3, 4]})"),
              annotation("unknown", Json::parse("[1, 2, 3, 4]")),
              annotation("cat", Json::array()),
              annotation("cat", Json::parse("[1, 2, 3]")),
              annotation("cat", Json::parse(R"(["1", "2", "3", "4"])")),
              annotation("cat", Json::parse("[10, 20, 30, 40]"), Json::parse("[[1, 2, 3, 4]]")),
          })),
  });
  const ItemList list = items_of(items);
  const Json images = get_mscoco_images(list, fixed_clock);
  CategoryIds categories;
  categories.insert("cat", 1);
  // Only "cat" is known. Of c.jpg's seven annotations, the ones with no category, an unknown
  // category, an empty box, three values or string values are all dropped, and only the first and
  // last annotations remain.
  const Json annotations = get_mscoco_annotations(list, categories, "v1.0");

  EXPECT_EQ(odp::dump_json(images),
            R"([{"id": 1, "width": 640, "height": 480, "file_name": "a.jpg", )"
            R"("date_captured": "2025-03-25 10:00:00"}, )"
            R"({"id": 2, "width": 640, "height": 480, "file_name": "c.jpg", )"
            R"("date_captured": "2025-03-25 10:00:00"}])");
  // The area is width times height and keeps the kind of its inputs: 30 * 40.5 gives 1215.0, while
  // 30 * 40 gives 1200. A missing segmentation is written as [].
  EXPECT_EQ(odp::dump_json(annotations),
            R"([{"id": 1, "image_id": 2, "category_id": 1, "segmentation": [], "area": 1215.0, )"
            R"("bbox": [10, 20, 30, 40.5], "iscrowd": 0}, )"
            R"({"id": 2, "image_id": 2, "category_id": 1, "segmentation": [[1, 2, 3, 4]], )"
            R"("area": 1200, "bbox": [10, 20, 30, 40], "iscrowd": 0}])");
  // The skipped image is named, but the item with its signed URL is not logged.
  EXPECT_TRUE(
      logs.contains(spdlog::level::warn, "Skipping image with missing required fields: id-b.jpg"));
  EXPECT_FALSE(logs.contains("secret123"));
  // Exactly one of the dropped annotations is reported at error level.
  EXPECT_EQ(logs.count(spdlog::level::err, "Error processing annotation: "), 1u);
}

}  // namespace

namespace {

TEST(WriteMscocoAnnotationFile, FailureLeavesTheEarlierFileAndNoPartialOne) {
  TempDir dir;
  const std::string path = dir.file("annotations/train.json");
  odp::testing::write_file(path, "earlier");
  // A null annotation list makes the writer throw while it builds the entries, which happens
  // before anything replaces the file.
  Json broken = image_item("b.jpg", "train", nullptr);  // annotation list stored as null
  const Json items = Json::array({image_item("a.jpg", "train", Json::array()), broken});
  CategoryIds categories;
  categories.insert("cat", 1);
  EXPECT_THROW(write_mscoco_annotation_file(items_of(items), categories, path, "v1.0", fixed_clock),
               odp::TypeError);
  EXPECT_EQ(read_file(path), "earlier");
  // Counts the folder's entries: only train.json should be present, with no temporary or partial
  // file beside it.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.file("annotations")))
    ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
