// The Labelbox box importer's first stage and its merge into items.

#include "format_readers/labelbox_boxes/labelbox_boxes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace lb = orvane_data_processing::labelbox_boxes;
namespace odp = orvane_data_processing;
using odp::Json;
using odp::testing::LogCapture;

namespace {

// The default media is 20 high by 40 wide; a null media leaves out "media_attributes" so the entry
// has no size.
Json row(const std::string& url, const Json& external_id, const Json& objects,
         const Json& media = Json{{"height", 20}, {"width", 40}}) {
  Json entry = {{"data_row", {{"row_data", url}, {"external_id", external_id}}}};
  if (!media.is_null()) entry["media_attributes"] = media;
  entry["projects"] = {
      {"p1", {{"labels", Json::array({{{"annotations", {{"objects", objects}}}}})}}}};
  return entry;
}

Json box(const std::string& name, const Json& bounding_box) {
  return {{"name", name}, {"bounding_box", bounding_box}};
}

class LabelboxBoxes : public ::testing::Test {
 protected:
  std::string write(const std::vector<Json>& entries, const std::string& name = "export.ndjson") {
    std::string text;
    for (const Json& entry : entries) text += entry.dump() + "\n";
    const std::string path = dir_.file(name);
    odp::testing::write_file(path, text);
    return path;
  }

  odp::testing::TempDir dir_;
};

TEST_F(LabelboxBoxes, EntriesBecomeDetailsWithBoxesSplitsAndCounts) {
  // The string "2.5" reads as a number; an object without a name or without a box is passed over.
  const Json boxes =
      Json::array({box("cat", {{"left", 1}, {"top", "2.5"}, {"width", 10}, {"height", 4}}),
                   box("", {{"left", 1}}),       // no name: passed over
                   {{"name", "dog"}},            // no box: passed over
                   box("dog", {{"left", 3}})});  // absent values are 0
  // a's path holds both val and train and reads as val; b's train host, "Train" and "training"
  // segments, train query and test fragment give no split; c reads as test and its numeric
  // external id 7 is kept.
  const std::string path = write({
      row("https://host/images/val/train/a.jpg?x=test", "a.jpg", boxes),
      row("https://train.host/Train/training/b.jpg?split=train#test", "b.jpg",
          Json::array({box("cat", {{"width", 2}, {"height", 2}})}),
          Json{{"height", 0}, {"width", 7}}),
      row("/test/c.jpg", 7, Json::array(), Json{{"height", 5}}),
      Json{{"data_row", Json::object()}},
  });
  LogCapture logs;
  const lb::LabelboxDetails details =
      lb::get_labelbox_image_details({path, dir_.file("missing.ndjson")});

  ASSERT_EQ(details.images_details.size(), 4u);
  const Json a = details.images_details.find("a.jpg")->to_json();
  EXPECT_EQ(a["splitType"], "val");
  EXPECT_EQ(a["file_name"], "a.jpg");
  EXPECT_EQ(a["image_url"], "https://host/images/val/train/a.jpg?x=test");
  EXPECT_EQ(a["image_height"], 20);
  EXPECT_EQ(a["image_width"], 40);
  // The area is height times width, 20 * 40 = 800.
  EXPECT_EQ(a["image_area"], 800);
  ASSERT_EQ(a["annotations"].size(), 2u);
  const Json& cat = a["annotations"][0];
  EXPECT_EQ(cat.size(), 11u);
  EXPECT_EQ(odp::dump_json(cat["bbox"]), "[1.0, 2.5, 10.0, 4.0]");
  // The center is left + width / 2 and top + height / 2: 1 + 5 = 6 and 2.5 + 2 = 4.5; the area is
  // 10 * 4 = 40.
  EXPECT_EQ(odp::dump_json(cat["center"]), "[6.0, 4.5]");
  EXPECT_EQ(cat["area"], 40.0);
  EXPECT_EQ(cat["category"], "cat");
  EXPECT_EQ(odp::dump_json(a["annotations"][1]["bbox"]), "[3.0, 0.0, 0.0, 0.0]");
  EXPECT_NE(cat["id"], a["annotations"][1]["id"]);

  const Json b = details.images_details.find("b.jpg")->to_json();
  EXPECT_EQ(b["splitType"], "unassigned");  // host, case, query and fragment do not count
  EXPECT_EQ(b["image_height"], 0);          // a zero is a size
  EXPECT_EQ(b["image_area"], 0);
  const Json c = details.images_details.find("7")->to_json();
  EXPECT_EQ(c["file_name"], 7);
  EXPECT_EQ(c["splitType"], "test");
  EXPECT_FALSE(c.contains("image_height"));  // one size alone is none
  const Json unknown = details.images_details.find("unknown")->to_json();
  EXPECT_EQ(unknown["image_url"], "");
  EXPECT_EQ(unknown["splitType"], "unassigned");

  // cat counts once under val (a) and once under unassigned (b); the passed-over objects count for
  // nothing, so dog has only a's box.
  EXPECT_EQ(odp::dump_json(details.classwise_splits.to_json()),
            R"({"cat": {"train": 0, "val": 1, "test": 0, "unassigned": 1, "total": 2}, )"
            R"("dog": {"train": 0, "val": 1, "test": 0, "unassigned": 0, "total": 1}})");
  EXPECT_EQ(details.missing_annotations, Json::array());
  // The missing file logs an error and the other file is still read.
  EXPECT_TRUE(logs.contains(spdlog::level::err, "File not found: "));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Complete images: 4"));
  // The two missing dimensions are c, with height alone, and unknown; b's zero height counts as a
  // size.
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Missing dimensions: 2"));
}

TEST_F(LabelboxBoxes, AnEntryThatFailsAddsNothingNotEvenItsCounts) {
  // a fails on its second box, the entry without data_row fails, and b fails on its "x" height;
  // each adds neither a record nor its boxes' counts.
  const std::string path = write({
      row("https://h/train/a.jpg", "a.jpg",
          Json::array({box("cat", {{"left", 1}}), box("cat", {{"left", "wide"}})})),
      Json{{"media_attributes", {{"height", 1}}}},  // no data_row
      row("https://h/train/b.jpg", "b.jpg", Json::array(), Json{{"height", "x"}, {"width", 2}}),
      row("https://h/train/c.jpg", "c.jpg", Json::array({box("dog", {{"left", 1}})})),
  });
  LogCapture logs;
  const lb::LabelboxDetails details = lb::get_labelbox_image_details({path});
  EXPECT_EQ(details.images_details.size(), 1u);
  EXPECT_NE(details.images_details.find("c.jpg"), nullptr);
  EXPECT_EQ(odp::dump_json(details.classwise_splits.to_json()),
            R"({"dog": {"train": 1, "val": 0, "test": 0, "unassigned": 0, "total": 1}})");
  // One error is logged per failed entry, three here.
  EXPECT_EQ(logs.count(spdlog::level::err, "Error processing entry: "), 3u);
}

TEST_F(LabelboxBoxes, NoFilesGiveEmptyResults) {
  LogCapture logs;
  const lb::LabelboxDetails details = lb::get_labelbox_image_details({});
  EXPECT_TRUE(details.images_details.empty());
  EXPECT_TRUE(details.classwise_splits.empty());
  // An empty file list gives empty results and this single error.
  EXPECT_EQ(logs.messages(spdlog::level::err),
            std::vector<std::string>{"No annotation files provided"});
}

// Entries that share an external id make one record: the first entry's
// split and URL, both entries' boxes, the first size either gives.
TEST_F(LabelboxBoxes, RepeatedExternalIdsMakeOneRecord) {
  struct Case {
    bool first_sized, second_sized;
    std::optional<int> height;  // of the record
  };
  // The record's height comes from the first entry that has a size, else none; both sizes have
  // width twice the height, so the area is height * height * 2, e.g. 20 * 40 = 800.
  const Case cases[] = {{true, true, 20}, {true, false, 20}, {false, true, 30}, {false, false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first_sized << c.second_sized);
    const std::string path = write({
        row("https://h/train/a.jpg", "a.jpg", Json::array({box("cat", {{"left", 1}})}),
            c.first_sized ? Json{{"height", 20}, {"width", 40}} : Json()),
        row("https://h/val/a.jpg", "a.jpg", Json::array({box("dog", {{"left", 2}})}),
            c.second_sized ? Json{{"height", 30}, {"width", 60}} : Json()),
    });
    LogCapture logs;
    const lb::LabelboxDetails details = lb::get_labelbox_image_details({path});
    ASSERT_EQ(details.images_details.size(), 1u);
    const Json record = details.images_details.find("a.jpg")->to_json();
    EXPECT_EQ(record["splitType"], "train");
    EXPECT_EQ(record["image_url"], "https://h/train/a.jpg");
    ASSERT_EQ(record["annotations"].size(), 2u);
    EXPECT_EQ(record["annotations"][0]["category"], "cat");
    EXPECT_EQ(record["annotations"][1]["category"], "dog");
    if (c.height) {
      EXPECT_EQ(record["image_height"], *c.height);
      EXPECT_EQ(record["image_area"], *c.height * *c.height * 2);
    } else {
      EXPECT_FALSE(record.contains("image_height"));
    }
    EXPECT_TRUE(logs.contains(spdlog::level::info,
                              std::string("Missing dimensions: ") + (c.height ? "0" : "1")));
    // Each box counts under its own entry's split.
    EXPECT_EQ(details.classwise_splits.to_json()["dog"]["val"], 1);
  }
}

TEST_F(LabelboxBoxes, ItemsTakeTheDetailsOfTheirFilename) {
  const std::string path = write({
      row("https://h/train/a.jpg", "a.jpg", Json::array({box("cat", {{"left", 1}})})),
      row("https://h/val/b.jpg", "b.jpg", Json::array(), Json()),
  });
  const lb::LabelboxDetails details = lb::get_labelbox_image_details({path});
  // The results keep batch order; missing.jpg and the item with no filename are dropped.
  Json batch = Json::array({
      Json{{"_id", "1"}, {"filename", "a.jpg"}, {"annotations", "old"}, {"keep", 1}},
      Json{{"_id", "2"}, {"filename", "missing.jpg"}},
      Json{{"_id", "3"}, {"filename", "b.jpg"}, {"image_height", 5}, {"image_width", 5}},
      Json{{"_id", "4"}},
  });
  LogCapture logs;
  const Json result = lb::add_labelbox_dataset_items_details(batch, details.images_details);
  ASSERT_EQ(result.size(), 2u);
  // The item keeps keys of its own such as "keep", while "annotations" is replaced from the
  // details.
  const Json& a = result[0]["sample_details"];
  EXPECT_EQ(a["splitType"], "train");
  EXPECT_EQ(a["keep"], 1);
  EXPECT_EQ(a["annotations"].size(), 1u);
  EXPECT_EQ(a["image_area"], 800);
  EXPECT_EQ(result[0]["is_complete"], true);
  // Sizes of the item's own do not make it complete: only the details count.
  EXPECT_EQ(result[1]["sample_details"]["_id"], "3");
  EXPECT_EQ(result[1]["is_complete"], false);
  // An item with no filename is reported under the name 'None'.
  EXPECT_EQ(logs.messages(spdlog::level::warn),
            (std::vector<std::string>{"'missing.jpg' not found in images_details",
                                      "'None' not found in images_details"}));
}

}  // namespace
