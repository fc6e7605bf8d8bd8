// YOLO, COCO and Pascal VOC datasets of OpenCV images with their annotation
// files, registered with `orvane-job register-dataset` and imported with
// `orvane-job import` against the local platform: the stored items hold
// their splits, COCO pixel boxes, sizes and the partition report its counts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/json_writer.hpp"
#include "core/paths.hpp"
#include "support/import_road.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::LocalPlatformFixture;
using odp::testing::ProcessResult;
using odp::testing::TempDir;

namespace {

using Box = std::pair<std::string, std::array<double, 4>>;  // category, COCO pixels

// A JPEG that register_and_import writes at path with make_test_jpeg at this width and height.
struct Image {
  std::string path;  // inside the dataset folder
  int width, height;
};

// One stored item, looked up by split and file name together. Its boxes are compared in order
// against the item's annotation list, each as COCO pixels x, y, width, height.
struct Expected {
  std::string filename;
  std::string split;
  int width, height;
  std::vector<Box> boxes;
};

// One dataset format. input_type is passed as both --name and --input-type and also names the test
// instance. annotation_files pairs a path inside the dataset folder with its content. skipped is
// compared with the partition report's "skipped" count.
struct Row {
  std::string input_type;
  std::vector<Image> images;
  std::vector<std::pair<std::string, std::string>> annotation_files;
  std::vector<Expected> items;  // the items written, by file name
  int skipped;                  // items without annotations, left out
};

// Width and height are taken as strings so that a row can pass a value such as "500.0", which the
// reader does not accept as a number.
std::string voc_xml(const std::string& filename, const std::string& width,
                    const std::string& height, const std::string& objects) {
  return "<annotation><filename>" + filename + "</filename><size><width>" + width +
         "</width><height>" + height + "</height><depth>3</depth></size>" + objects +
         "</annotation>";
}

// VOC corners turn into COCO boxes by subtraction: (1, 2, 11, 12) is expected as (1, 2, 10, 10),
// since the width is 11 - 1 and the height is 12 - 2.
std::string voc_object(const std::string& name, int x_min, int y_min, int x_max, int y_max) {
  return "<object><name>" + name + "</name><bndbox><xmin>" + std::to_string(x_min) +
         "</xmin><ymin>" + std::to_string(y_min) + "</ymin><xmax>" + std::to_string(x_max) +
         "</xmax><ymax>" + std::to_string(y_max) + "</ymax></bndbox></object>";
}

std::vector<Row> rows() {
  return {
      // The same stem in train and val with different boxes; names as a map.
      Row{"yolo",
          {{"images/train/0001.jpg", 40, 20},
           {"images/val/0001.jpg", 60, 30},
           {"images/val/0002.jpg", 10, 10}},
          {{"data.yaml", "names:\n  0: cat\n  1: dog\n"},
           {"labels/train/0001.txt", "0 0.5 0.5 0.5 0.5\n"},
           {"labels/val/0001.txt", "1 0.25 0.5 0.5 1.0\n0 0.75 0.25 0.1 0.2\n"},
           {"labels/val/0002.txt", ""}},
          {{"0001.jpg", "train", 40, 20, {{"cat", {10, 5, 20, 10}}}},
           {"0001.jpg", "val", 60, 30, {{"dog", {0, 0, 30, 30}}, {"cat", {42, 4.5, 6, 6}}}}},
          1},
      // instances_val2017.json beside val2017/; an image the file lists
      // without a size is measured; one it does not list is left out.
      Row{"mscoco",
          {{"train2017/a.jpg", 40, 20},
           {"val2017/b.jpg", 30, 30},
           {"val2017/c.jpg", 16, 8},
           {"val2017/d.jpg", 12, 12}},
          {{"instances_train2017.json",
            R"({"images": [{"id": 1, "file_name": "a.jpg", "height": 20, "width": 40}],
                "categories": [{"id": 1, "name": "cat"}],
                "annotations": [{"id": 9, "image_id": 1, "bbox": [1, 2, 3, 4], "category_id": 1, "iscrowd": 0}]})"},
           {"instances_val2017.json",
            R"({"images": [{"id": 1, "file_name": "b.jpg", "height": 30, "width": 30},
                           {"id": 2, "file_name": "c.jpg"}],
                "categories": [{"id": 2, "name": "dog"}],
                "annotations": [{"id": 9, "image_id": 1, "bbox": [5.5, 5, 10, 10], "category_id": 2},
                                {"id": 10, "image_id": 2, "bbox": [0, 0, 8, 4], "category_id": 7}]})"}},
          {{"a.jpg", "train", 40, 20, {{"cat", {1, 2, 3, 4}}}},
           {"b.jpg", "val", 30, 30, {{"dog", {5.5, 5, 10, 10}}}},
           {"c.jpg", "val", 16, 8, {{"Unknown", {0, 0, 8, 4}}}}},
          1},
      // Width "500.0" does not read: the image keeps its objects and is measured.
      Row{"pascalvoc",
          {{"train/a.jpg", 40, 20}, {"val/b.jpg", 30, 30}, {"val/c.jpg", 16, 8}},
          {{"ImageSets/Main/train.txt", "a\n"},
           {"ImageSets/Main/val.txt", "b\nc\n"},
           {"train/a.xml", voc_xml("a.jpg", "40", "20", voc_object("cat", 1, 2, 11, 12))},
           {"val/b.xml", voc_xml("b.jpg", "500.0", "30",
                                 voc_object("dog", 0, 0, 15, 15) + voc_object("cat", 3, 4, 5, 6))},
           {"val/c.xml", voc_xml("c.jpg", "16", "8", "")}},
          {{"a.jpg", "train", 40, 20, {{"cat", {1, 2, 10, 10}}}},
           {"b.jpg", "val", 30, 30, {{"dog", {0, 0, 15, 15}}, {"cat", {3, 4, 2, 2}}}}},
          1},
  };
}

class DetectionImportFixture : public ::testing::Test {
 protected:
  // The import-road routes are added to the local platform before any job runs, so that
  // register-dataset and import requests are answered by it.
  DetectionImportFixture() { odp::testing::add_import_road_routes(platform_); }

  ProcessResult run_job(std::vector<std::string> arguments, const std::string& folder = {}) {
    // Every job runs the job binary against platform_ with dir_/tmp. folder is forwarded
    // unchanged; only the export test sets it.
    return odp::testing::run_import_job(ODP_JOB_APP, std::move(arguments), platform_,
                                        dir_.file("tmp"), {}, folder);
  }

  // Registers the folder and imports it; returns the dataset id.
  std::string register_and_import(const Row& row) {
    // Each row writes to its own folder, user/<input_type>, inside the temporary directory.
    const std::string folder = dir_.file("user/" + row.input_type);
    // Images get seeds 1, 2, 3, ... in row order.
    std::uint32_t seed = 1;
    for (const Image& image : row.images) {
      odp::testing::write_file(folder + "/" + image.path,
                               odp::testing::make_test_jpeg(image.width, image.height, seed++));
    }
    for (const auto& [path, content] : row.annotation_files) {
      odp::testing::write_file(folder + "/" + path, content);
    }
    const ProcessResult registered =
        run_job({"register-dataset", "--name", row.input_type, "--project-id", "p1",
                 "--account-number", "acc", "--input-type", row.input_type, "--path", folder});
    // EXPECT rather than ASSERT is used because GoogleTest's ASSERT macros can only be used in
    // functions returning void.
    EXPECT_EQ(registered.exit_code, 0) << registered.err;
    // The register output is read as two lines, each carrying an 11-character prefix before its
    // value. Take an output of 30 characters with the first newline at 14: the dataset id is
    // characters 11 to 13, and the action id is the 4 characters from 25, which leaves out the
    // trailing newline.
    const std::size_t line_end = registered.out.find('\n');
    const std::string dataset_id = registered.out.substr(11, line_end - 11);
    const std::string action_id =
        registered.out.substr(line_end + 11, registered.out.size() - line_end - 12);
    // The import is driven by the action that register-dataset created.
    const ProcessResult imported =
        run_job({"import", "--action-id", action_id, "--work-dir", dir_.file("work")});
    EXPECT_EQ(imported.exit_code, 0) << imported.err;
    return dataset_id;
  }

  Json items(const std::string& dataset_id) const {
    // Imported items are read from what the platform stored for version v1.0.
    return odp::read_json_file(
        odp::path_join({platform_.root(), "datasets", dataset_id, "v1.0", "items.json"}));
  }

  Json partition_report() const {
    // Returns the partitions of the first recorded partition status request, or null if no such
    // request was made.
    for (const Json& request : platform_.requests()) {
      if (request["path"] == "/v2/dataset/partition/status") return request["body"]["partitions"];
    }
    return nullptr;
  }

  // platform_ records requests and stores imported datasets. dir_ holds the dataset folders and
  // the tmp, work and export directories.
  LocalPlatformFixture platform_;
  TempDir dir_;
};

class DetectionImport : public DetectionImportFixture, public ::testing::WithParamInterface<Row> {};

TEST_P(DetectionImport, ItemsHoldSplitsPixelBoxesAndSizes) {
  const Row& row = GetParam();
  const std::string dataset_id = register_and_import(row);

  // The key includes the split because the YOLO row has 0001.jpg in both train and val.
  std::map<std::string, const Json*> stored;  // "split/filename"
  const Json all = items(dataset_id);
  for (const Json& item : all) {
    // The split comes from the first versionInfo entry's itemSetType.
    const Json& version = item["versionInfo"][0];
    stored[version["itemSetType"].get<std::string>() + "/" + item["filename"].get<std::string>()] =
        &item;
  }
  for (const Expected& expected : row.items) {
    SCOPED_TRACE(expected.split + "/" + expected.filename);
    const auto found = stored.find(expected.split + "/" + expected.filename);
    ASSERT_NE(found, stored.end()) << odp::dump_json(all);
    const Json& item = *found->second;
    EXPECT_EQ(item["width"], expected.width);
    EXPECT_EQ(item["height"], expected.height);
    const Json& annotations = item["versionInfo"][0]["annotation"];
    // This is an ASSERT so that the loop below never indexes past the stored annotations.
    ASSERT_EQ(annotations.size(), expected.boxes.size()) << odp::dump_json(item);
    for (std::size_t b = 0; b < expected.boxes.size(); ++b) {
      const auto& [category, box] = expected.boxes[b];
      const Json& annotation = annotations[b];
      EXPECT_EQ(annotation["category"], category);
      // Every stored annotation must have exactly 11 fields.
      ASSERT_EQ(annotation.size(), 11u) << odp::dump_json(annotation);
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(annotation["bbox"][k].get<double>(), box[k], 1e-6)
            << odp::dump_json(annotation);
      }
      // The derived fields follow from the box. For the val cat (42, 4.5, 6, 6), center[0] is 42 +
      // 3 = 45 and the area is 36.
      EXPECT_NEAR(annotation["width"].get<double>(), box[2], 1e-6);
      EXPECT_NEAR(annotation["height"].get<double>(), box[3], 1e-6);
      EXPECT_NEAR(annotation["center"][0].get<double>(), box[0] + box[2] / 2, 1e-6);
      EXPECT_NEAR(annotation["area"].get<double>(), box[2] * box[3], 1e-6);
    }
  }
  const Json report = partition_report();
  // Exactly one partition report is expected. Its processed count equals the number of expected
  // items, and nothing is incomplete or errored.
  ASSERT_EQ(report.size(), 1u) << odp::dump_json(report);
  EXPECT_EQ(report[0]["processed"], row.items.size());
  EXPECT_EQ(report[0]["incomplete"], 0);
  EXPECT_EQ(report[0]["skipped"], row.skipped);
  EXPECT_EQ(report[0]["errored"], 0);
}

// Instances are named after input_type, giving yolo, mscoco and pascalvoc.
INSTANTIATE_TEST_SUITE_P(Formats, DetectionImport, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return info.param.input_type;
                         });

// The imported YOLO dataset exported as COCO gives the YOLO boxes converted
// by hand to pixels.
TEST_F(DetectionImportFixture, YoloDatasetExportedAsCoco) {
  // The first row is the YOLO one, so the expected boxes below are its own.
  const std::string dataset_id = register_and_import(rows().front());
  // An export action for v1.0 in COCO format is written to the platform, and the job then runs it
  // by id.
  platform_.write_action("export-1", Json{{"action", "export"},
                                          {"serviceName", "data-processing"},
                                          {"jobParams",
                                           {{"dataset_id", dataset_id},
                                            {"dataset_version", "v1.0"},
                                            {"input_formats", Json::array({"COCO"})}}}});
  // The export folder is created before the job runs and is passed to it as its folder.
  fs::create_directories(dir_.file("export"));
  const ProcessResult exported =
      run_job({"export", "--action-id", "export-1"}, dir_.file("export"));
  ASSERT_EQ(exported.exit_code, 0) << exported.err;

  // One COCO file per split is expected at <export>/<id>-v1.0-coco/annotations/<split>.json.
  const std::string folder = dir_.file("export/" + dataset_id + "-v1.0-coco/annotations/");
  const std::map<std::string, std::vector<Box>> by_split = {
      {"train", {{"cat", {10, 5, 20, 10}}}},
      {"val", {{"dog", {0, 0, 30, 30}}, {"cat", {42, 4.5, 6, 6}}}}};
  for (const auto& [split, boxes] : by_split) {
    SCOPED_TRACE(split);
    const Json coco = odp::read_json_file(folder + split + ".json");
    std::map<std::int64_t, std::string> names;
    // Category ids are mapped to names so boxes can be checked by name; names.at throws if an
    // annotation's id is not listed.
    for (const Json& category : coco["categories"]) names[category["id"]] = category["name"];
    ASSERT_EQ(coco["annotations"].size(), boxes.size()) << odp::dump_json(coco);
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      const Json& annotation = coco["annotations"][b];
      EXPECT_EQ(names.at(annotation["category_id"]), boxes[b].first);
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(annotation["bbox"][k].get<double>(), boxes[b].second[k], 1e-6);
      }
    }
  }
}

}  // namespace
