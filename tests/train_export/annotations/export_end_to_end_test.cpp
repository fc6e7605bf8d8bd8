// A YOLO and a COCO export of one dataset through the export job and the
// local platform, read back by a reader of the test's own: every image's
// labels are counted and every box compared with the item's box.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/json.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"
#include "train_export/train_export.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;

namespace {

// One expected annotation: a category and its COCO box.
struct Box {
  std::string category;
  std::array<double, 4> coco;  // x, y, w, h in pixels
};

// One dataset item to upload. The split becomes its itemSetType, and width and height size both
// the generated image bytes and the item record.
struct Image {
  std::string name;
  std::string split;
  int width, height;
  std::vector<Box> boxes;
};

// The cases cover a box-free test image, a PNG, a box filling the whole frame, fractional box
// values, and an unassigned image that neither export may include. The three categories are cat,
// dog and bird.
const std::vector<Image> kImages{
    {"a.jpg", "train", 64, 48, {{"cat", {4, 8, 16, 12}}, {"dog", {30, 20, 10, 10}}}},
    {"b.png", "val", 50, 40, {{"cat", {0, 0, 50, 40}}}},
    {"c.jpg", "test", 64, 48, {}},
    {"d.jpg", "train", 33, 21, {{"bird", {1.5, 2.5, 7, 3.25}}, {"cat", {0, 0, 1, 1}}}},
    {"e.jpg", "unassigned", 64, 48, {{"cat", {1, 1, 2, 2}}}},
};

// The export folder is relative to the working folder, so each test runs in
// a temp folder of its own.
class WorkingFolder {
 public:
  // Saves the current folder and switches to `path`. The destructor switches back.
  explicit WorkingFolder(const std::string& path) : previous_(fs::current_path()) {
    fs::current_path(path);
  }
  ~WorkingFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// A file that cannot be opened yields an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the test knows of data.yaml: class id to name, and the other keys.
struct DataYaml {
  std::map<int, std::string> names;
  std::map<std::string, std::string> keys;
};

// Lines indented by two spaces that contain ": " become class entries, so "  0: cat" gives
// names[0] = "cat". Other lines with ": " become keys. "names:" has no ": " and is skipped.
DataYaml read_data_yaml(const std::string& path) {
  DataYaml yaml;
  std::istringstream lines(slurp(path));
  std::string line;
  while (std::getline(lines, line)) {
    const auto colon = line.find(": ");
    if (line.rfind("  ", 0) == 0 && colon != std::string::npos) {
      yaml.names[std::stoi(line.substr(2, colon - 2))] = line.substr(colon + 2);
    } else if (colon != std::string::npos) {
      yaml.keys[line.substr(0, colon)] = line.substr(colon + 2);
    }
  }
  return yaml;
}

// Each line becomes one row of numbers. Box rows have 5 values, while polygon rows have more.
std::vector<std::vector<double>> read_label_file(const std::string& path) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(slurp(path));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    double value;
    while (fields >> value) row.push_back(value);
    rows.push_back(row);
  }
  return rows;
}

class AnnotationExportTest : public ::testing::Test {
 protected:
  // Each image is generated and stored through the local platform, and the location it returns
  // becomes fileLocation. Dog annotations also get a triangle segmentation, so label files mix
  // polygon rows with box rows.
  AnnotationExportTest() {
    Json items = Json::array();
    for (const Image& image : kImages) {
      Json annotations = Json::array();
      for (const Box& box : image.boxes) {
        Json annotation{
            {"category", box.category},
            {"bbox", Json::array({box.coco[0], box.coco[1], box.coco[2], box.coco[3]})}};
        if (box.category == "dog")
          annotation["segmentation"] = Json::parse("[[30, 20, 40, 20, 40, 30]]");
        annotations.push_back(annotation);
      }
      const std::string bytes = image.name.ends_with(".png")
                                    ? odp::testing::make_test_png(image.width, image.height)
                                    : odp::testing::make_test_jpeg(image.width, image.height);
      items.push_back(Json{{"_id", "id-" + image.name},
                           {"_idDataset", "ds1"},
                           {"filename", "uploads/" + image.name},
                           {"fileLocation", platform_.put_object("ds1/" + image.name, bytes)},
                           {"width", image.width},
                           {"height", image.height},
                           {"versionInfo", Json::array({Json{{"version", "v1.0"},
                                                             {"itemSetType", image.split},
                                                             {"annotation", annotations}}})}});
    }
    platform_.write_items("ds1", "v1.0", items);
  }

  // Records an export action for the dataset and then runs the job. The output lands in
  // ds1-v1.0-<format> under the working folder.
  void run_export(const std::string& action_id, const std::string& format) {
    platform_.write_action(action_id, Json{{"action", "export"},
                                           {"serviceName", "data-processing"},
                                           {"jobParams",
                                            {{"dataset_id", "ds1"},
                                             {"dataset_version", "v1.0"},
                                             {"input_formats", Json::array({format})}}}});
    odp::train_export::TrainExport job(platform_.session(), action_id);
    job.start_processing();
  }

  odp::testing::TempDir work_;
  // Member order matters. On teardown the platform goes first, then the working folder is
  // restored, and only then is the temp folder removed, at a point when it is no longer the
  // current folder.
  WorkingFolder working_folder_{work_.path()};
  odp::testing::LocalPlatformFixture platform_;
};

TEST_F(AnnotationExportTest, YoloAndCocoExportsAgreeWithTheItems) {
  run_export("yolo-action", "YOLO");
  run_export("coco-action", "COCO");

  // YOLO: data.yaml names the classes; one label file per image with a split.
  const DataYaml yaml = read_data_yaml("ds1-v1.0-yolo/data.yaml");
  EXPECT_EQ(yaml.keys.at("nc"), "3");
  EXPECT_EQ(yaml.keys.at("train"), "images/train");
  std::map<std::string, int> class_of;
  // Inverts the yaml names into a map from category to class id.
  for (const auto& [id, name] : yaml.names) class_of[name] = id;
  ASSERT_EQ(class_of.size(), 3u);

  // COCO: one file per split that has images.
  std::map<std::string, Json> coco;
  for (const char* split : {"train", "val", "test"}) {
    coco[split] = Json::parse(slurp(std::string("ds1-v1.0-coco/annotations/") + split + ".json"));
  }
  EXPECT_FALSE(fs::exists("ds1-v1.0-coco/annotations/unassigned.json"));

  for (const Image& image : kImages) {
    SCOPED_TRACE(image.name);
    // The download stage hands on only the images it stored.
    if (image.split == "unassigned") {
      EXPECT_FALSE(fs::exists("ds1-v1.0-yolo/labels/unassigned"));
      continue;
    }
    // Strips the extension: "b.png" becomes "b".
    const std::string stem = image.name.substr(0, image.name.rfind('.'));
    const auto rows = read_label_file("ds1-v1.0-yolo/labels/" + image.split + "/" + stem + ".txt");
    std::vector<std::vector<double>> box_rows;
    for (const auto& row : rows) {
      // Only 5-value rows (class plus box) are kept, so the dog's polygon row is left out.
      if (row.size() == 5) box_rows.push_back(row);
    }
    ASSERT_EQ(box_rows.size(), image.boxes.size());
    for (std::size_t b = 0; b < image.boxes.size(); ++b) {
      const Box& box = image.boxes[b];
      EXPECT_EQ(box_rows[b][0], class_of.at(box.category));
      // For a.jpg's cat box {4, 8, 16, 12} on 64 x 48, this gives centre (12 / 64, 14 / 48) =
      // (0.1875, 0.291667) and size (0.25, 0.25).
      const double expected[] = {(box.coco[0] + box.coco[2] / 2) / image.width,
                                 (box.coco[1] + box.coco[3] / 2) / image.height,
                                 box.coco[2] / image.width, box.coco[3] / image.height};
      // The tolerance allows for label files printing six decimals.
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(box_rows[b][k + 1], expected[k], 1e-6);
    }
    EXPECT_TRUE(fs::exists("ds1-v1.0-yolo/images/" + image.split + "/" + image.name));
    EXPECT_TRUE(fs::exists("ds1-v1.0-coco/images/" + image.split + "/" + image.name));

    const Json& file = coco.at(image.split);
    std::map<std::int64_t, std::string> category_names;
    for (const Json& category : file["categories"])
      category_names[category["id"]] = category["name"];
    // -1 means the image was not found in this split's file.
    std::int64_t image_id = -1;
    for (const Json& entry : file["images"]) {
      if (entry["file_name"] == image.name) {
        image_id = entry["id"];
        EXPECT_EQ(entry["width"], image.width);
        EXPECT_EQ(entry["height"], image.height);
      }
    }
    ASSERT_NE(image_id, -1);
    std::vector<const Json*> annotations;
    for (const Json& entry : file["annotations"]) {
      // Annotations are matched to boxes by their order in the file.
      if (entry["image_id"] == image_id) annotations.push_back(&entry);
    }
    ASSERT_EQ(annotations.size(), image.boxes.size());
    for (std::size_t b = 0; b < image.boxes.size(); ++b) {
      const Json& entry = *annotations[b];
      EXPECT_EQ(category_names.at(entry["category_id"]), image.boxes[b].category);
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(entry["bbox"][k].get<double>(), image.boxes[b].coco[k], 1e-6);
      // For d.jpg's bird box the expected area is 7 * 3.25 = 22.75.
      EXPECT_NEAR(entry["area"].get<double>(), image.boxes[b].coco[2] * image.boxes[b].coco[3],
                  1e-6);
    }
  }
  // Both exports number the same categories in the same order.
  for (const Json& category : coco.at("train")["categories"]) {
    // YOLO class ids start at 0 and COCO category ids start at 1, so each id is its class plus
    // one.
    EXPECT_EQ(class_of.at(category["name"]) + 1, category["id"]);
  }
}

}  // namespace
