// The COCO importer: a fixture of quirk annotations, a table of files, and
// the second stage.

#include "format_readers/coco_import/coco_import.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/json_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace coco = orvane_data_processing::coco_import;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Annotation files under a fresh folder that is the current one, named by
// relative paths as the import job names them: the split of a path must
// come from the dataset's own folders, not from the temp folder's name.
class CocoFiles : public testing::Test {
 protected:
  // The current folder is saved and the temp folder made current, so relative paths resolve inside
  // it.
  CocoFiles() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  // The body restores the folder before the members are destroyed, so `dir_` is never the current
  // folder when it is removed.
  ~CocoFiles() override { std::filesystem::current_path(previous_); }

  // Returns the relative path, which is the form the import calls receive.
  std::string add(const std::string& relative, std::string_view content) {
    odp::testing::write_file(dir_.file(relative), content);
    return relative;
  }

  TempDir dir_;
  std::filesystem::path previous_;
};

// Keys are returned in the map's iteration order.
std::vector<std::string> keys_of(const coco::CocoDetailsMap& details) {
  std::vector<std::string> keys;
  for (const auto& [key, record] : details) keys.push_back(key);
  return keys;
}

// The record as written, without the annotations' fresh ids.
Json written(const coco::CocoImageDetails& details) {
  // Ids must be 22 characters and are removed because they are new on every run.
  Json record = details.to_json();
  for (Json& annotation : record["annotations"]) {
    EXPECT_EQ(annotation["id"].get<std::string>().size(), 22u);
    annotation.erase("id");
  }
  return record;
}

// There are two images named a.jpg (ids 1 and 4) and a b.jpg with a float height and a string
// width. Others are a c.jpg with only a height, a bare string, a d.jpg without an id, and an image
// without a file name. Most annotations break in one field each.
constexpr const char* kQuirks = R"({
  "info": {"year": 2017},
  "images": [
    {"id": 1, "file_name": "a.jpg", "height": 20, "width": 40, "license": 3},
    {"id": 2, "file_name": "b.jpg", "height": 10.9, "width": "30", "area": 1000.7},
    {"id": 3, "file_name": "c.jpg", "height": 10},
    {"id": 4, "file_name": "a.jpg"},
    "not an image",
    {"file_name": "d.jpg", "height": 2, "width": 3},
    {"id": 6}
  ],
  "categories": [{"id": 1, "name": "cat"}, {"id": 2.0, "name": 7}, {"id": 3}, {"name": "no id"}],
  "annotations": [
    {"image_id": 1, "bbox": [10, 20, 30, 40], "category_id": 1, "iscrowd": 0,
     "segmentation": [[1, 2, 3, 4, 5, 6], "x", [7.5, 8]]},
    {"image_id": 2, "bbox": ["10", " 20 ", "30", "40"], "category_id": true, "iscrowd": [0, 1, null, "1"],
     "segmentation": {"counts": "abc", "size": [10, 30]}, "area": 5, "confidence": "0.5"},
    {"image_id": 1.0, "bbox": [0, 0, 5, 3], "category_id": 3, "iscrowd": true},
    {"image_id": 2, "bbox": [0, 0, 1, 1], "iscrowd": null},
    {"image_id": 2, "bbox": [1, 2, 3]},
    {"image_id": 2, "bbox": ["a", 1, 2, 3]},
    {"image_id": 2, "bbox": 7},
    {"image_id": 2, "bbox": [0, 0, 1, 1], "segmentation": [[1, "x"]]},
    {"image_id": 2, "bbox": [0, 0, 1, 1], "area": null},
    {"image_id": [1], "bbox": [0, 0, 1, 1]},
    {"image_id": 99, "bbox": [0, 0, 1, 1]},
    {"bbox": [0, 0, 1, 1]},
    [1, 2],
    {"image_id": 4, "bbox": [1, 1, 1, 1], "category_id": 2}
  ]
})";

TEST_F(CocoFiles, QuirkAnnotationsCostOnlyThemselves) {
  // The folder and the name instances_val2017 give the split "val".
  const std::string path = add("annotations/instances_val2017.json", kQuirks);
  LogCapture logs;
  const coco::CocoDetailsMap details = coco::get_msococo_images_details({path});

  // The image without a file name becomes "val/None", and d.jpg is kept although it has no id. The
  // bare string adds no key.
  EXPECT_THAT(keys_of(details),
              ElementsAre("val/a.jpg", "val/b.jpg", "val/c.jpg", "val/d.jpg", "val/None"));
  // Two images named a.jpg share a key: the later record holds the
  // annotations of both.
  EXPECT_EQ(
      odp::dump_json(written(*details.find("val/a.jpg"))),
      R"({"id": 4, "file_name": "a.jpg", "split_type": "val", "splitType": "val", "annotations": [)"
      R"({"segmentation": [[1.0, 2.0, 3.0, 4.0, 5.0, 6.0], [7.5, 8.0]], "isCrowd": [0.0], "confidence": 0.0, )"
      R"("bbox": [10.0, 20.0, 30.0, 40.0], "height": 40.0, "width": 30.0, "center": [25.0, 40.0], )"
      R"("area": 1200.0, "category": "cat", "masks": [[1, 2, 3, 4, 5, 6], "x", [7.5, 8]]}, )"
      R"({"segmentation": [], "isCrowd": [1.0], "confidence": 0.0, "bbox": [0.0, 0.0, 5.0, 3.0], )"
      R"("height": 3.0, "width": 5.0, "center": [2.5, 1.5], "area": 15.0, "category": "Unknown", "masks": []}, )"
      R"({"segmentation": [], "isCrowd": [0.0], "confidence": 0.0, "bbox": [1.0, 1.0, 1.0, 1.0], )"
      R"("height": 1.0, "width": 1.0, "center": [1.5, 1.5], "area": 1.0, "category": "7", "masks": []}]})");
  // String bbox parts, including " 20 ", are parsed, and `category_id: true` picks "cat". iscrowd
  // [0, 1, null, "1"] gives [0.0, 1.0, 0, 0]. The image sizes 10.9, "30" and 1000.7 become 10, 30
  // and 1000.
  EXPECT_EQ(
      odp::dump_json(written(*details.find("val/b.jpg"))),
      R"({"id": 2, "file_name": "b.jpg", "height": 10.9, "width": "30", "area": 1000.7, )"
      R"("split_type": "val", "splitType": "val", "annotations": [)"
      R"({"segmentation": [], "isCrowd": [0.0, 1.0, 0, 0], "confidence": 0.5, )"
      R"("bbox": [10.0, 20.0, 30.0, 40.0], "height": 40.0, "width": 30.0, "center": [25.0, 40.0], )"
      R"("area": 5.0, "category": "cat", "masks": {"counts": "abc", "size": [10, 30]}}, )"
      R"({"segmentation": [], "isCrowd": [0], "confidence": 0.0, "bbox": [0.0, 0.0, 1.0, 1.0], )"
      R"("height": 1.0, "width": 1.0, "center": [0.5, 0.5], "area": 1.0, "category": "Unknown", "masks": []}], )"
      R"("image_height": 10, "image_width": 30, "image_area": 1000})");
  // A height without a width writes no image_ sizes.
  EXPECT_EQ(
      odp::dump_json(written(*details.find("val/c.jpg"))),
      R"({"id": 3, "file_name": "c.jpg", "height": 10, "split_type": "val", "splitType": "val", "annotations": []})");
  // d.jpg's area is 2*3 = 6.
  EXPECT_EQ(written(*details.find("val/d.jpg"))["image_area"], 6);
  EXPECT_EQ(written(*details.find("val/None"))["annotations"], Json::array());

  // Only category 3 warns; the entry {"name": "no id"} is dropped silently.
  EXPECT_THAT(logs.messages(spdlog::level::warn),
              ElementsAre("Category 3 has no name and is skipped"));
  // The five errors follow file order: bbox "a", bbox 7, segmentation [[1, "x"]], area null and
  // image_id [1]. The three-number box, image 99, the missing image_id and [1, 2] log nothing.
  EXPECT_THAT(
      logs.messages(spdlog::level::err),
      ElementsAre("Error processing annotation: could not convert string to float: 'a'",
                  "Error processing annotation: bbox must be a list, not 'int'",
                  "Error processing annotation: could not convert string to float: 'x'",
                  "Error processing annotation: float() argument must be a string or a real "
                  "number, not 'NoneType'",
                  "Error processing annotation: unhashable type: 'list'"));
}

TEST_F(CocoFiles, TableOfFiles) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> keys;
    std::string log;  // an error line's start, or "" for none
  };
  const std::string images =
      R"("images": [{"id": 1, "file_name": "x.jpg", "height": 1, "width": 1}])";
  const Case cases[] = {
      {"invalid.json", "{\"images\": [", {}, "Invalid JSON in "},
      {"nan.json", "{" + images + ", \"x\": NaN}", {}, "Invalid JSON in "},
      {"array.json", "[" + images.substr(9) + "]", {}, "Error processing file "},
      {"missing.json",
       R"({"annotations": [{"image_id": 1, "bbox": [0, 0, 1, 1]}]})",
       {},
       "Missing images in "},
      {"empty_images.json", R"({"images": []})", {}, "Missing images in "},
      {"null_images.json", R"({"images": null})", {}, "Missing images in "},
      {"number_images.json", R"({"images": 3})", {}, "Error processing file "},
      {"bom.json", "\xEF\xBB\xBF{" + images + "}", {"unassigned/x.jpg"}, ""},
      {"latin1.json", "{" + images + ", \"n\": \"caf\xe9\"}", {}, "Error processing file "},
      {"categories_null.json",
       "{" + images + ", \"categories\": null}",
       {},
       "Error processing file "},
      {"no_annotations.json", "{" + images + "}", {"unassigned/x.jpg"}, ""},
      {"huge_size.json",
       R"({"images": [{"id": 1, "file_name": "x.jpg", "height": 1e300, "width": 1}]})",
       {},
       "Error processing file "},
      {"bad_then_good.json",
       R"({"images": [{"id": 1, "file_name": "ok.jpg"}, {"id": 2, "file_name": "x.jpg", "height": "h", "width": 1}]})",
       {"unassigned/ok.jpg"},
       "Error processing file "},
  };
  // Every case writes into the same folder and gets a fresh log capture.
  for (const Case& c : cases) {
    const std::string path = add(c.name, c.content);
    LogCapture logs;
    const auto details = coco::get_msococo_images_details({path});
    EXPECT_EQ(keys_of(details), c.keys) << c.name;
    const auto errors = logs.messages(spdlog::level::err);
    if (c.log.empty()) {
      EXPECT_THAT(errors, ElementsAre()) << c.name;
    } else {
      // The single error must begin with the expected prefix followed by the file's path.
      EXPECT_THAT(errors, ElementsAre(testing::StartsWith(c.log + path))) << c.name;
    }
  }
}

TEST_F(CocoFiles, FilesInListOrderALaterRecordReplacingAnEarlierOne) {
  // A folder named like a file fails with errno 21 instead of "File not found".
  std::filesystem::create_directory("folder.json");
  const std::string first =
      add("train/a.json",
          R"({"images": [{"id": 1, "file_name": "x.jpg"}, {"id": 2, "file_name": "y.jpg"}],
      "annotations": [{"image_id": 1, "bbox": [0, 0, 1, 1]}]})");
  const std::string second = add("train/b.json", R"({"images": [{"id": 5, "file_name": "x.jpg"}],
      "annotations": [{"image_id": 5, "bbox": [0, 0, 2, 2]}, {"image_id": 5, "bbox": [0, 0, 3, 3]}]})");
  LogCapture logs;
  const auto details =
      coco::get_msococo_images_details({first, "absent.json", "folder.json", second});
  // Both files sit in a "train" folder, so both give train keys.
  EXPECT_THAT(keys_of(details), ElementsAre("train/x.jpg", "train/y.jpg"));
  // b.json's x.jpg replaces a.json's whole record, with id 5 and two boxes. a.json's box is not
  // merged, unlike two images of one name inside a single file.
  EXPECT_EQ(details.find("train/x.jpg")->annotations->size(), 2u);
  EXPECT_EQ(details.find("train/x.jpg")->fields["id"], 5);
  EXPECT_THAT(logs.messages(spdlog::level::err),
              ElementsAre("File not found: absent.json",
                          HasSubstr("Error processing file folder.json: [Errno 21]")));

  // A new capture holds only the lines of the empty call.
  LogCapture none;
  EXPECT_TRUE(coco::get_msococo_images_details({}).empty());
  EXPECT_THAT(none.messages(spdlog::level::err), ElementsAre("No annotation files provided"));
}

TEST_F(CocoFiles, SecondStageKeysEmptyItemsAndCompleteness) {
  const std::string path = add("instances_val2017.json", R"({"images": [
      {"id": 1, "file_name": "a.jpg", "height": 20, "width": 40},
      {"id": 2, "file_name": "b.jpg"},
      {"id": 3, "file_name": "7"}],
    "annotations": [{"image_id": 1, "bbox": [1, 2, 3, 4]}]})");
  const auto details = coco::get_msococo_images_details({path});
  // Two entries are skipped: the empty object and null. i5 and i6 find no record, so four items
  // remain. "val2017" in i1's URL counts as val.
  const Json batch = odp::parse_json(R"([
      {"_id": "i1", "filename": "a.jpg", "fileLocation": "https://store/d/val2017/a.jpg?sig=1"},
      {},
      {"_id": "i2", "filename": "b.jpg", "fileLocation": "https://store/d/val/b.jpg", "image_height": null,
       "image_width": null},
      {"_id": "i3", "filename": "b.jpg", "fileLocation": "https://store/d/val/b.jpg"},
      null,
      {"_id": "i4", "filename": 7, "fileLocation": "val/7"},
      {"_id": "i5", "filename": "a.jpg", "fileLocation": "train/a.jpg"},
      {"_id": "i6", "fileLocation": "val/x"}])");
  LogCapture logs;
  const Json processed = coco::add_mscoco_dataset_items_details(batch, details);
  ASSERT_EQ(processed.size(), 4u);
  EXPECT_EQ(processed[0]["sample_details"]["_id"], "i1");
  // 20*40 = 800.
  EXPECT_EQ(processed[0]["sample_details"]["image_area"], 800);
  EXPECT_EQ(processed[0]["sample_details"]["annotations"][0]["bbox"],
            odp::parse_json("[1.0, 2.0, 3.0, 4.0]"));
  EXPECT_TRUE(processed[0]["is_complete"].get<bool>());
  // Completeness depends on the item having the image_height and image_width keys, even null ones:
  // i2 has them, i3 lacks them, and b.jpg has no sizes to supply.
  EXPECT_TRUE(processed[1]["is_complete"].get<bool>());   // present, though null
  EXPECT_FALSE(processed[2]["is_complete"].get<bool>());  // absent
  // The numeric filename 7 matches the image whose file_name is "7".
  EXPECT_EQ(processed[3]["sample_details"]["_id"], "i4");
  // Warnings follow batch order, and an item with no filename is looked up as "None".
  EXPECT_THAT(logs.messages(spdlog::level::warn),
              ElementsAre("'train/a.jpg' not found in images_details",
                          "'val/None' not found in images_details"));
}

}  // namespace
