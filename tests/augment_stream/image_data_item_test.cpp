// The item wrapper: fields, boxes of a version, the augmented copy and the
// write-back of its boxes.

#include "augment_stream/image_data_item.hpp"

#include <gtest/gtest.h>

#include "augment_stream/strategy_factory.hpp"
#include "augment_support/annotation_boxes.hpp"
#include "augment_support/test_images.hpp"
#include "core/errors.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_stream;

namespace {

// Builds an annotation whose derived fields are all zero, so the tests can see update_bboxes
// recompute them. Its id is "ann-" followed by the category.
Json annotation(const char* category, Json bbox) {
  return {{"id", std::string("ann-") + category},
          {"bbox", std::move(bbox)},
          {"height", 0.0},
          {"width", 0.0},
          {"center", {0.0, 0.0}},
          {"area", 0.0},
          {"category", category}};
}

// A 64×48 record; its area 3072 is 64 × 48.
Json record_with(Json version_info) {
  return {{"_id", "item-1"},       {"_idDataset", "ds-1"},
          {"filename", "cat.jpg"}, {"fileLocation", "https://store.example/cat.jpg"},
          {"height", 48},          {"width", 64},
          {"area", 3072},          {"versionInfo", std::move(version_info)}};
}

Json entry(const char* version, Json annotations) {
  return {{"version", version}, {"itemSetType", "train"}, {"annotation", std::move(annotations)}};
}

}  // namespace

// Each accessor takes the first key, in a fixed order, whose value is truthy. Empty strings, 0 and
// null are passed over, so "Height": 0 falls through to "height": 480. An item with none of the
// keys gives "" for the id and null for the height.
TEST(ImageDataItem, FieldsTakeTheFirstTruthyKey) {
  struct Case {
    Json record;
    const char* id;
    Json height;
  };
  const Case cases[] = {
      {{{"ID", "a1"}, {"_id", "b2"}, {"height", 480}}, "a1", 480},
      {{{"ID", ""}, {"_id", "b2"}, {"Height", 0}, {"height", 480}}, "b2", 480},
      {{{"ID", nullptr}, {"_id", "b2"}, {"Height", 240}, {"height", 480}}, "b2", 240},
      {Json::object(), "", nullptr},
  };
  for (const Case& c : cases) {
    const ImageDataItem item(c.record);
    EXPECT_EQ(item.id(), c.id) << c.record.dump();
    EXPECT_EQ(item.height(), c.height) << c.record.dump();
    EXPECT_EQ(item.version_info(), Json::array()) << c.record.dump();
  }
  // DatasetID wins over _idDataset, an empty FileLocation falls through to fileLocation, and an
  // empty versionInfo array falls through to version_info.
  const ImageDataItem item(Json{{"DatasetID", "d"},
                                {"_idDataset", "e"},
                                {"FileLocation", ""},
                                {"fileLocation", "loc"},
                                {"filename", "n.jpg"},
                                {"versionInfo", Json::array()},
                                {"version_info", {entry("v1.0", Json::array())}}});
  EXPECT_EQ(item.dataset_id(), "d");
  EXPECT_EQ(item.file_location(), "loc");
  EXPECT_EQ(item.file_name(), "n.jpg");
  EXPECT_EQ(item.version_info().size(), 1u);  // an empty "versionInfo" is passed over
  // A record that is not a JSON object is rejected when the item is built.
  EXPECT_THROW(ImageDataItem(Json::array()), odp::TypeError);
}

TEST(ImageDataItem, BoxesOfAVersion) {
  // The record has two v1.0 entries with a v2.0 entry between them.
  const ImageDataItem item(
      record_with({entry("v1.0", {annotation("a", {10, 20, 0.4, 30}), annotation("b", {5, 5, 0, 8}),
                                  annotation("c", {1, 2, 3, 4}), Json{{"category", "no box"}},
                                  annotation("d", {1, 2, 1.5, 1})}),
                   entry("v2.0", {annotation("e", {7, 7, 7, 7})}),
                   entry("v1.0", {annotation("f", {9, 9, 9, 9})})}));
  const Json boxes = item.get_bboxes("v1.0");
  // get_bboxes collects boxes from every entry of that version, in order. A zero width drops a box
  // ("b"), an annotation without a bbox is skipped, and a width of 0.4 is raised to 1.0.
  EXPECT_EQ(boxes, Json({{10, 20, 1.0, 30}, {1, 2, 3, 4}, {1, 2, 1.5, 1}, {9, 9, 9, 9}}));
  EXPECT_TRUE(boxes[0][2].is_number_float());
  EXPECT_TRUE(boxes[1][2].is_number_integer());  // a size of at least 1 keeps its kind
  EXPECT_TRUE(boxes[2][3].is_number_integer());
  EXPECT_EQ(item.get_bboxes("v9"), Json::array());

  // A box with three numbers raises ValueError, and a box holding a string raises TypeError.
  EXPECT_THROW(
      ImageDataItem(record_with({entry("v1.0", {annotation("a", {1, 2, 3})})})).get_bboxes("v1.0"),
      odp::ValueError);
  EXPECT_THROW(ImageDataItem(record_with({entry("v1.0", {annotation("a", {1, 2, "3", 4})})}))
                   .get_bboxes("v1.0"),
               odp::TypeError);
}

TEST(ImageDataItem, AugmentedBoxesReturnToTheirOwnAnnotations) {
  // The first box has no width and is not handed out; a mirror moves the
  // other two.
  const Json record = record_with(
      {entry("v1.0", {annotation("a", {0, 0, 0, 10}), annotation("b", {10, 5, 20, 10}),
                      Json{{"category", "no box"}}, annotation("c", {30, 20, 10, 10})})});
  ImageDataItem source(record);
  source.image = odp::augment_testing::pattern_image(48, 64);

  Json boxes = source.get_bboxes("v1.0");
  ASSERT_EQ(boxes.size(), 2u);
  // Each box gets its list position as a fifth value, which is what update_bboxes uses to find the
  // annotation it came from.
  odp::augment_support::tag_boxes_with_positions(boxes);
  const auto flip = AugmentationStrategyFactory::create_strategy({"flip"});
  const auto result = flip->apply(source.image, boxes, "coco");

  ImageDataItem copy = source.create_augmented_copy();
  // The dimensions are given as rows then columns, that is height then width.
  copy.update_dimensions(result.image.rows, result.image.cols);
  copy.update_bboxes(result.bboxes, "v1.0");

  // "a" had no usable box, so it is gone from the copy. The annotation without a bbox keeps its
  // place, and the moved boxes get new width, height, area and center.
  const Json& annotations = copy.get_json_data()["versionInfo"][0]["annotation"];
  ASSERT_EQ(annotations.size(), 3u);
  EXPECT_EQ(annotations[0]["category"], "b");
  EXPECT_EQ(annotations[0]["bbox"], Json({34.0, 5.0, 20.0, 10.0}));
  EXPECT_EQ(annotations[0]["width"], 20.0);
  EXPECT_EQ(annotations[0]["height"], 10.0);
  EXPECT_EQ(annotations[0]["area"], 200.0);
  EXPECT_EQ(annotations[0]["center"], Json({44.0, 10.0}));
  EXPECT_EQ(annotations[1], Json({{"category", "no box"}}));
  EXPECT_EQ(annotations[2]["category"], "c");
  EXPECT_EQ(annotations[2]["bbox"], Json({24.0, 20.0, 10.0, 10.0}));
  EXPECT_EQ(annotations[2]["center"], Json({29.0, 25.0}));

  EXPECT_EQ(source.get_json_data(), record);  // the source is untouched
}

TEST(ImageDataItem, BoxesOfTwoEntriesGoBackToTheirEntries) {
  ImageDataItem item(
      record_with({entry("v1.0", {annotation("a", {1, 1, 2, 2})}),
                   entry("v1.0", {annotation("b", {5, 5, 0, 1}), annotation("c", {6, 6, 3, 3})})}));
  // "b" has a zero width and is left out, so positions follow this two-box list: 0 is a, 1 is c.
  ASSERT_EQ(item.get_bboxes("v1.0"), Json({{1, 1, 2, 2}, {6, 6, 3, 3}}));
  // Position 1 is the box of "c"; "a" was dropped by the strategy.
  item.update_bboxes(Json{{7, 7, 3, 3, 1}}, "v1.0");
  const Json& versions = item.get_json_data()["versionInfo"];
  // Only position 1 comes back, so "a" is removed from the first entry and "b" from the second.
  EXPECT_EQ(versions[0]["annotation"], Json::array());
  ASSERT_EQ(versions[1]["annotation"].size(), 1u);
  EXPECT_EQ(versions[1]["annotation"][0]["category"], "c");
  EXPECT_EQ(versions[1]["annotation"][0]["bbox"], Json({7, 7, 3, 3}));

  // A box without its position, or with a position beyond the list (5 with only two boxes), raises
  // ValueError.
  EXPECT_THROW(item.update_bboxes(Json{{7, 7, 3, 3}}, "v1.0"), odp::ValueError);
  EXPECT_THROW(item.update_bboxes(Json{{7, 7, 3, 3, 5}}, "v1.0"), odp::ValueError);
}

TEST(ImageDataItem, CopyIsIndependentOfItsSource) {
  // Two items wrap the same shared record. Any write through one item must reach neither the
  // shared record nor the other item.
  const auto shared =
      std::make_shared<const Json>(record_with({entry("v1.0", {annotation("a", {10, 10, 5, 5})})}));
  const Json original = *shared;
  ImageDataItem source(shared);
  ImageDataItem other_visit(shared);
  source.image = odp::augment_testing::pattern_image();
  source.augmented_image = odp::augment_testing::pattern_image(8, 8);
  source.upload_url = "https://store.example/put?sig=secret";
  source.applied_augmentations = {"blur"};
  const Json boxes_before = source.get_bboxes("v1.0");

  // The copy keeps the _id, prefixes "aug_" to the filename, shares the source's pixel buffers and
  // carries over the upload URL and the applied augmentations.
  ImageDataItem copy = source.create_augmented_copy();
  EXPECT_EQ(copy.id(), "item-1");
  EXPECT_EQ(copy.file_name(), "aug_cat.jpg");
  EXPECT_EQ(copy.get_json_data()["filename"], "aug_cat.jpg");
  EXPECT_EQ(copy.get_json_data()["_id"], "item-1");
  EXPECT_EQ(copy.image.data, source.image.data);  // the same pixels, not a copy
  EXPECT_EQ(copy.augmented_image.data, source.augmented_image.data);
  EXPECT_EQ(copy.upload_url, source.upload_url);
  EXPECT_EQ(copy.applied_augmentations, std::vector<std::string>{"blur"});

  // update_dimensions also sets the area as a float: 20 × 30 = 600.0.
  copy.update_dimensions(20, 30);
  copy.update_bboxes(Json{{1, 2, 3, 4, 0}}, "v1.0");
  copy.get_json_data()["Status"] = "failed";
  EXPECT_EQ(copy.get_json_data()["height"], 20);
  EXPECT_EQ(copy.get_json_data()["width"], 30);
  EXPECT_TRUE(copy.get_json_data()["area"].is_number_float());
  EXPECT_EQ(copy.get_json_data()["area"], 600.0);
  EXPECT_EQ(copy.height(), 20);
  EXPECT_EQ(copy.area(), 600.0);

  EXPECT_EQ(source.get_bboxes("v1.0"), boxes_before);
  EXPECT_EQ(source.get_json_data()["filename"], "cat.jpg");
  EXPECT_EQ(*shared, original);

  // A write through one visit's item stays in that item.
  source.update_dimensions(1, 1);
  EXPECT_EQ(*shared, original);
  EXPECT_EQ(other_visit.get_json_data(), original);
  EXPECT_EQ(source.get_json_data()["height"], 1);
}

TEST(ImageDataItem, CopyNameAndLogLines) {
  odp::testing::LogCapture logs;
  // The copy's "filename" becomes "aug_" plus the truthy FileName, but its file_name() still reads
  // the unchanged FileName key.
  ImageDataItem item(Json{{"_id", "x"}, {"FileName", "F.png"}, {"filename", "n.png"}});
  item.upload_url = "https://store.example/put?X-Signature=secret";
  const ImageDataItem copy = item.create_augmented_copy();
  EXPECT_EQ(copy.get_json_data()["filename"], "aug_F.png");
  EXPECT_EQ(copy.file_name(), "F.png");  // a truthy "FileName" wins
  // "None" is logged when the item has no image shape or chain index.
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "augmented copy image shape: None"));
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "augmented copy applied chain index: None"));
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "augmented copy file name: F.png"));
  // The signed upload URL must never appear in the log.
  EXPECT_FALSE(logs.contains("secret"));
}
