// YOLO stage one over a folder of label files and a class list, and stage
// two merging its details into items.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "format_readers/yolo_import/yolo_import.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace yolo = orvane_data_processing::yolo_import;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::TempDir;
using testing::ElementsAre;

namespace {

// Collects keys in the map's iteration order, which the tests compare against the order of the
// input files.
std::vector<std::string> keys_of(const yolo::YoloDetailsMap& details) {
  std::vector<std::string> keys;
  for (const auto& [key, record] : details) keys.push_back(key);
  return keys;
}

// Renders each annotation as its bbox JSON followed by its category, so one string checks both the
// box values and the class lookup.
std::vector<std::string> boxes_of(const yolo::YoloImageDetails& details) {
  std::vector<std::string> boxes;
  for (const auto& annotation : details.annotations) {
    boxes.push_back(odp::dump_json(annotation.to_json()["bbox"]) + " " + annotation.category);
  }
  return boxes;
}

// add writes the content under the temporary folder and returns the full path, which is what the
// reader takes and what its log lines quote.
class YoloDataset : public testing::Test {
 protected:
  std::string add(const std::string& relative, std::string_view content) {
    const std::string path = dir_.file(relative);
    odp::testing::write_file(path, content);
    return path;
  }

  TempDir dir_;
};

// One list mixes every kind of input. The class list is found despite the upper-case extension and
// the byte order mark, and the later classes.yaml and data.yml leave no trace in the categories.
// notes.md and README.txt produce neither a record nor a log line.
TEST_F(YoloDataset, ReadsLabelFilesAndTheClassList) {
  const std::vector<std::string> files = {
      add("data.YAML", "\xEF\xBB\xBFnames: [person, car-2]\n"),
      add("labels/train/0001.TXT", "0 0.5 0.5 0.25 0.5\n1 0.1 0.1 0.1 0.1\n"),
      add("labels/val/0001.txt", "1 0.2 0.2 0.2 0.2\n"),
      add("labels/train/shot.final.txt", "0 0.5 0.5 0.2 0.2\r\n5 0.5 0.5 0.2 0.2\r\n"),
      add("labels/train/empty.txt", ""),
      add("labels/val/README.txt", "0 0.5 0.5 0.2 0.2\n"),
      add("labels/test/bad.txt", "0 0.5 0.5 0.2 0.2\n\xff\n"),
      dir_.file("labels/train/absent.txt"),
      add("classes.yaml", "names: [other]\n"),
      add("data.yml", "names: [ignored]\n"),
      add("notes.md", "0 0.5 0.5 0.2 0.2\n"),
  };
  LogCapture logs;
  const auto result = yolo::get_yolo_image_details(files);

  // Both splits hold a 0001 label, so those keys gain a split prefix; shot.final has no clash and
  // keeps its bare name, with only the .txt extension removed.
  EXPECT_THAT(keys_of(result.images_details), ElementsAre("train/0001", "val/0001", "shot.final"));
  const auto* train = result.images_details.find("train/0001");
  ASSERT_NE(train, nullptr);
  EXPECT_EQ(train->split_type, "train");
  EXPECT_EQ(train->file_name, "0001");
  EXPECT_THAT(boxes_of(*train),
              ElementsAre("[0.5, 0.5, 0.25, 0.5] person", "[0.1, 0.1, 0.1, 0.1] car-2"));
  EXPECT_THAT(boxes_of(*result.images_details.find("val/0001")),
              ElementsAre("[0.2, 0.2, 0.2, 0.2] car-2"));
  // Class 5 has no name and falls back to its id as the category, but the class-wise counts below
  // leave it out.
  EXPECT_THAT(boxes_of(*result.images_details.find("shot.final")),
              ElementsAre("[0.5, 0.5, 0.2, 0.2] person", "[0.5, 0.5, 0.2, 0.2] 5"));
  // An empty label file gives no record and is listed in missing_annotations by its stem.
  EXPECT_THAT(result.missing_annotations, ElementsAre("empty"));
  // person counts two train boxes, one from 0001 and one from shot.final, and car-2 counts one in
  // train and one in val. Every split key is present even at zero.
  EXPECT_EQ(odp::dump_json(result.classwise_splits.to_json()),
            R"({"person": {"train": 2, "val": 0, "test": 0, "unassigned": 0, "total": 2}, )"
            R"("car-2": {"train": 1, "val": 1, "test": 0, "unassigned": 0, "total": 2}})");

  EXPECT_EQ(logs.messages(spdlog::level::warn),
            (std::vector<std::string>{
                "Class name 'car-2' appears to be incorrectly formatted. Please recheck.",
                "Label files of several splits share the name '0001': their details are kept "
                "per split",
                "File not found: " + files[7]}));
  // The undecodable byte sits at offset 18 because the first line, '0 0.5 0.5 0.2 0.2' plus its
  // newline, is 18 bytes. The whole file is dropped rather than keeping its good first line.
  EXPECT_EQ(logs.messages(spdlog::level::err),
            (std::vector<std::string>{"Error processing file " + files[6] +
                                      ": 'utf-8' codec can't decode byte 0xff in position 18: "
                                      "invalid start byte"}));
  // The count of 11 covers every path passed in, including the class list and the skipped files.
  EXPECT_THAT(logs.messages(spdlog::level::info),
              ElementsAre("Processing 11 annotation files",
                          "\nFinal summary:", "Complete images: 3", "Missing annotations: 1"));
}

// Two files with the same split and stem share the plain key img and keep the later file's record,
// yet the class counts include the boxes of both.
TEST_F(YoloDataset, ALaterFileOfTheSameSplitReplacesTheRecordAndBothCount) {
  const auto result = yolo::get_yolo_image_details({add("data.yaml", "names: [a]"),
                                                    add("x/train/img.txt", "0 0.1 0.1 0.1 0.1\n"),
                                                    add("y/train/img.txt", "0 0.2 0.2 0.2 0.2\n")});
  EXPECT_THAT(keys_of(result.images_details), ElementsAre("img"));
  EXPECT_THAT(boxes_of(*result.images_details.find("img")), ElementsAre("[0.2, 0.2, 0.2, 0.2] a"));
  EXPECT_EQ(result.classwise_splits.to_json()["a"]["train"], 2);
}

// No class file, an empty one, and one whose top level is a list all leave the class-wise counts
// empty and the categories as raw class ids. Only the first case warns; the others log a read
// error naming the file.
TEST_F(YoloDataset, WithoutAUsableClassListCategoriesAreClassIds) {
  for (const std::vector<std::string>& class_files :
       {std::vector<std::string>{}, {add("data.yaml", "")}, {add("list.yaml", "- a\n- b\n")}}) {
    std::vector<std::string> files = class_files;
    files.push_back(add("train/a.txt", "1 0.5 0.5 0.5 0.5\n"));
    LogCapture logs;
    const auto result = yolo::get_yolo_image_details(files);
    EXPECT_TRUE(result.classwise_splits.empty());
    EXPECT_THAT(boxes_of(*result.images_details.find("a")), ElementsAre("[0.5, 0.5, 0.5, 0.5] 1"));
    if (class_files.empty()) {
      EXPECT_TRUE(logs.contains(spdlog::level::warn,
                                "No data.yaml file found. Class splits will not be initialized."));
    } else {
      EXPECT_TRUE(
          logs.contains(spdlog::level::err, "Error reading YAML file " + class_files[0] + ": "));
    }
  }
}

// With no paths the reader logs exactly the processing count and the no-files line, and returns
// three empty results.
TEST_F(YoloDataset, NoFilesGiveEmptyResults) {
  LogCapture logs;
  const auto result = yolo::get_yolo_image_details({});
  EXPECT_TRUE(result.images_details.empty());
  EXPECT_TRUE(result.missing_annotations.empty());
  EXPECT_TRUE(result.classwise_splits.empty());
  EXPECT_THAT(logs.lines(), ElementsAre(testing::HasSubstr("Processing 0 annotation files"),
                                        testing::HasSubstr("No annotation files provided")));
}

// Multiples of 7 from 0 to 196 give 29 empty files, which leaves 171 records. The bad second line
// of each other file is logged and skipped without dropping that file's good first line.
TEST_F(YoloDataset, ManyFilesGiveTheResultsOfOnePassInListOrder) {
  std::vector<std::string> files = {add("data.yaml", "names: [a, b]")};
  for (int i = 0; i < 200; ++i) {
    const std::string split = i % 3 == 0 ? "val" : "train";
    files.push_back(
        add(split + "/" + std::to_string(i) + ".txt",
            i % 7 == 0 ? "" : std::to_string(i % 2) + " 0.5 0.5 0.5 0.5\n2 .1 x .1 .1\n"));
  }
  LogCapture logs;
  const auto result = yolo::get_yolo_image_details(files);
  std::vector<std::string> expected_errors;
  std::vector<std::string> expected_missing;
  for (int i = 0; i < 200; ++i) {
    if (i % 7 == 0) {
      expected_missing.push_back(std::to_string(i));
    } else {
      // The index is i + 1 because files[0] is the class list.
      expected_errors.push_back("Error processing line 2 in " + files[i + 1] +
                                ": could not convert string to float: 'x'");
    }
  }
  EXPECT_EQ(logs.messages(spdlog::level::err), expected_errors);
  EXPECT_EQ(result.missing_annotations, expected_missing);
  const Json counts = result.classwise_splits.to_json();
  // Each record's first line has class i % 2, so a and b together count one box per record.
  EXPECT_EQ(counts["a"]["total"].get<int>() + counts["b"]["total"].get<int>(), 200 - 29);
  EXPECT_EQ(result.images_details.size(), 200u - 29u);
}

// Items are matched to details by their file name without its last extension. For names shared by
// several splits, the split is taken from the path in fileLocation, and a query string after the
// path does not disturb it.
TEST(AddYoloDatasetItemsDetails, KeysSplitsAndCompleteness) {
  TempDir dir;
  const auto write = [&](const std::string& relative, std::string_view content) {
    odp::testing::write_file(dir.file(relative), content);
    return dir.file(relative);
  };
  const auto result = yolo::get_yolo_image_details(
      {write("data.yaml", "names: [a]"), write("train/0001.txt", "0 0.1 0.1 0.1 0.1\n"),
       write("val/0001.txt", "0 0.2 0.2 0.2 0.2\n"),
       write("train/photo.final.txt", "0 .5 .5 .5 .5"), write("train/a.txt", "0 .5 .5 .5 .5")});
  Json batch = odp::parse_json(R"([
      {"_id": "1", "filename": "0001.jpg", "fileLocation": "https://store/d/val/0001.jpg?sig=x",
       "image_height": 0, "image_width": 480},
      {"_id": "2", "filename": "0001.png", "fileLocation": "https://store/d/train/0001.png",
       "image_height": null, "image_width": 480},
      {"_id": "3", "filename": "photo.final.jpg", "image_height": 10},
      {"_id": "4", "filename": "a.png", "splitType": "test", "image_height": 1, "image_width": 2},
      {"_id": "5", "filename": "nodot"}])");
  LogCapture logs;
  // Items with no matching record are left out of the result, so five items give four. The warning
  // names the key that was looked up: 'nodot' strips to an empty string.
  const Json processed = yolo::add_yolo_dataset_items_details(batch, result.images_details);
  ASSERT_EQ(processed.size(), 4u);
  const auto box = [&](std::size_t i) {
    return odp::dump_json(processed[i]["sample_details"]["annotations"][0]["bbox"]);
  };
  EXPECT_EQ(box(0), "[0.2, 0.2, 0.2, 0.2]");
  EXPECT_EQ(box(1), "[0.1, 0.1, 0.1, 0.1]");
  EXPECT_EQ(processed[0]["sample_details"]["splitType"], "val");
  EXPECT_EQ(processed[0]["sample_details"]["file_name"], "0001");
  // is_complete needs both image sizes: a height of 0 still counts, while a null height or a
  // missing width does not.
  EXPECT_TRUE(processed[0]["is_complete"].get<bool>());
  EXPECT_FALSE(processed[1]["is_complete"].get<bool>());
  EXPECT_FALSE(processed[2]["is_complete"].get<bool>());
  // A field both hold takes the details' value in its place.
  EXPECT_EQ(odp::dump_json(processed[3]["sample_details"]).substr(0, 73),
            R"({"_id": "4", "filename": "a.png", "splitType": "train", "image_height": 1)");
  EXPECT_TRUE(processed[3]["is_complete"].get<bool>());
  EXPECT_THAT(logs.messages(spdlog::level::warn), ElementsAre("'' not found in images_details"));

  // A missing filename is a KeyError, a non-text filename a TypeError, and an empty batch gives an
  // empty array.
  EXPECT_THROW(yolo::add_yolo_dataset_items_details(odp::parse_json(R"([{"_id": "1"}])"),
                                                    result.images_details),
               odp::KeyError);
  EXPECT_THROW(yolo::add_yolo_dataset_items_details(odp::parse_json(R"([{"filename": 3}])"),
                                                    result.images_details),
               odp::TypeError);
  EXPECT_EQ(yolo::add_yolo_dataset_items_details(Json::array(), result.images_details),
            Json::array());
}

}  // namespace
