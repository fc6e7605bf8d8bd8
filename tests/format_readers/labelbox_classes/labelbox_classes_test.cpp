// The Labelbox class importer's first stage: radio answers as class
// annotations.

#include "format_readers/labelbox_classes/labelbox_classes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/json_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace lc = orvane_data_processing::labelbox_classes;
namespace odp = orvane_data_processing;
using odp::Json;
using odp::testing::LogCapture;

namespace {

// Nests classifications the way an export entry holds them: labels, then "annotations", then
// "classifications".
Json label(const Json& classifications) {
  return {{"annotations", {{"classifications", classifications}}}};
}

// A null name gives a radio_answer with no "name" key. The test expects that answer to come out as
// category "None".
Json radio(const Json& name) {
  return {{"radio_answer", name.is_null() ? Json::object() : Json{{"name", name}}}};
}

// a.jpg collects the answers from both projects in order (cat, dog, cat, None), so it has four
// annotations.
TEST(LabelboxClasses, EveryRadioAnswerIsAClassAnnotation) {
  odp::testing::TempDir dir;
  const Json two_projects = {
      {"p1", {{"labels", Json::array({label(Json::array({radio("cat"), radio("dog")}))})}}},
      {"p2", {{"labels", Json::array({label(Json::array({radio("cat"), radio(nullptr)}))})}}}};
  // b.jpg's entry fails as a whole. c.jpg has no projects, so it is kept with no annotations.
  const std::vector<Json> entries = {
      {{"data_row", {{"row_data", "https://h/train/a.jpg"}, {"external_id", "a.jpg"}}},
       {"media_attributes", {{"height", 20}, {"width", 40}}},
       {"projects", two_projects}},
      // A checklist answer (no radio_answer) fails its entry, counts included.
      {{"data_row", {{"row_data", "https://h/val/b.jpg"}, {"external_id", "b.jpg"}}},
       {"projects",
        {{"p",
          {{"labels",
            Json::array({label(Json::array({radio("bird"), Json{{"checklist", 1}}}))})}}}}}},
      {{"data_row", {{"row_data", "https://h/val/c.jpg"}, {"external_id", "c.jpg"}}}},
  };
  std::string text;
  // The export is NDJSON, with one dumped entry on each line.
  for (const Json& entry : entries) text += entry.dump() + "\n";
  odp::testing::write_file(dir.file("export.ndjson"), text);

  LogCapture logs;
  const lc::LabelboxDetails details =
      lc::get_labelbox_classes_image_details({dir.file("export.ndjson")});
  // Only a.jpg and c.jpg: the failed entry for b.jpg leaves no image behind.
  ASSERT_EQ(details.images_details.size(), 2u);
  const Json a = details.images_details.find("a.jpg")->to_json();
  ASSERT_EQ(a["annotations"].size(), 4u);
  // The first 33 characters of the dump are not compared, so only the fields after them are
  // checked.
  EXPECT_EQ(odp::dump_json(a["annotations"][0]).substr(33),
            R"("segmentation": [], "isCrowd": [], "confidence": 0.0, "bbox": [], "height": 0.0, )"
            R"("width": 0.0, "center": [], "area": 0.0, "category": "cat", "masks": []})");
  EXPECT_EQ(a["annotations"][1]["category"], "dog");
  EXPECT_EQ(a["annotations"][3]["category"], "None");
  // 20 height × 40 width = 800.
  EXPECT_EQ(a["image_area"], 800);
  const Json c = details.images_details.find("c.jpg")->to_json();
  EXPECT_EQ(c["annotations"], Json::array());
  EXPECT_EQ(c["splitType"], "val");
  // cat is counted twice because a.jpg answers it in two projects. bird is absent because its
  // entry failed along with its counts.
  EXPECT_EQ(odp::dump_json(details.classwise_splits.to_json()),
            R"({"cat": {"train": 2, "val": 0, "test": 0, "unassigned": 0, "total": 2}, )"
            R"("dog": {"train": 1, "val": 0, "test": 0, "unassigned": 0, "total": 1}, )"
            R"("None": {"train": 1, "val": 0, "test": 0, "unassigned": 0, "total": 1}})");
  // The logged message names the key that was missing.
  EXPECT_EQ(logs.messages(spdlog::level::err),
            std::vector<std::string>{"Error processing entry: 'radio_answer'"});

  // The same merge as the box importer.
  Json batch = Json::array({Json{{"filename", "c.jpg"}}});
  const Json merged = lc::add_labelbox_classes_dataset_items_details(batch, details.images_details);
  ASSERT_EQ(merged.size(), 1u);
  // c.jpg has no annotations, so the merged item is not complete.
  EXPECT_EQ(merged[0]["is_complete"], false);
}

}  // namespace
