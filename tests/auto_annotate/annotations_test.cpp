/*
 * Checks how model predictions become a dataset item's annotations, how corner boxes turn into
 * origin-and-size form, and how item keys are copied and given a split. The conversion cases form
 * a table: each holds a project type, a raw result and either the expected annotations or null for
 * a call that must raise. It also holds how many skip warnings the call should log. The test
 * removes the random "id" from each annotation before comparing, then checks that the ids are
 * distinct. A LogCapture active during each call counts the warnings and errors.
 */
#include "auto_annotate/annotations.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
namespace aa = odp::auto_annotate;
using odp::Json;
using odp::testing::LogCapture;

namespace {

// Keys are compared in iteration order, so this list fixes both the set of keys and their order.
const std::vector<std::string> kAnnotationKeys = {"id",         "segmentation", "isCrowd", "height",
                                                  "width",      "center",       "area",    "masks",
                                                  "confidence", "bbox",         "category"};

// An annotation as the conversion writes it, without its random id.
Json annotation(Json bbox, double confidence, const std::string& category,
                Json shape = Json::array()) {
  // A null box, passed as {}, becomes an empty list with zero width, height and area. For kBox the
  // area is 100 * 50 = 5000. The shape fills both "segmentation" and "masks".
  if (bbox.is_null()) bbox = Json::array();
  const double width = bbox.empty() ? 0.0 : bbox[2].get<double>();
  const double height = bbox.empty() ? 0.0 : bbox[3].get<double>();
  return {{"segmentation", shape}, {"isCrowd", {0}},           {"height", height},
          {"width", width},        {"center", Json::array()},  {"area", width * height},
          {"masks", shape},        {"confidence", confidence}, {"bbox", std::move(bbox)},
          {"category", category}};
}

// The values are Json, so cases can supply numbers, numeric text, null or "inf".
Json corners(Json xmin, Json ymin, Json xmax, Json ymax) {
  return {{"xmin", std::move(xmin)},
          {"ymin", std::move(ymin)},
          {"xmax", std::move(xmax)},
          {"ymax", std::move(ymax)}};
}

Json detection(Json box, double confidence = 0.8) {
  return {{"bounding_box", std::move(box)}, {"confidence", confidence}};
}

// The expected box for corners (10, 20, 110, 70): width 110 - 10 = 100 and height 70 - 20 = 50.
const Json kBox = {10.0, 20.0, 100.0, 50.0};

struct ConversionCase {
  const char* name;
  const char* project_type;
  Json result;
  Json expected;            // annotations without ids; null: the call raises
  std::size_t skipped = 0;  // "Skipping invalid prediction" warnings
};

std::vector<ConversionCase> conversion_cases() {
  // Built whole, then stripped of one corner, to make a box that has only three keys.
  Json missing_ymax = corners(10, 20, 110, 70);
  missing_ymax.erase("ymax");
  // Text such as " 20" and "7e1" (70) parses as a number, and a numeric category becomes "7". Of
  // the twelve entries in the skipped-predictions case, only the two well-formed boxes survive, in
  // order, with eight warnings expected. In the overflow case, 1e308 - (-1e308) is infinite; in
  // the second box the width and height are finite but 1e200 * 2e200 overflows the area.
  return {
      {"classification",
       "classification",
       {{"category", "cat"}, {"confidence", 0.93}},
       {annotation({}, 0.93, "cat")}},
      {"classification of nothing",
       "classification",
       Json::object(),
       {annotation({}, 0.0, "Unknown")}},
      {"classification as a list", "classification", Json::array(), nullptr},
      {"classification with a non-finite confidence",
       "classification",
       {{"category", "cat"}, {"confidence", "nan"}},
       nullptr},
      {"detection",
       "detection",
       {detection(corners(10, 20, 110, 70))},
       {annotation(kBox, 0.8, "Unknown")}},
      {"detection in numeric text",
       "detection",
       {detection(corners("10", " 20", "110.0", "7e1"))},
       {annotation(kBox, 0.8, "Unknown")}},
      {"detection with a category that is not text",
       "detection",
       {{{"bounding_box", corners(10, 20, 110, 70)}, {"category", 7}}},
       {annotation(kBox, 0.0, "7")}},
      {"detection of nothing", "detection", Json::array(), Json::array()},
      {"detection as an object", "detection", detection(corners(10, 20, 110, 70)), nullptr},
      {"invalid predictions skipped, the rest kept in order",
       "detection",
       {detection(corners(nullptr, 20, 110, 70)),
        detection(corners("ten", 20, 110, 70)),
        detection(missing_ymax),
        {{"confidence", 0.5}},
        detection(corners(110, 20, 10, 70)),
        detection(corners(10, 70, 110, 20)),
        detection(corners(10, 20, "inf", 70)),
        detection(Json::array({10, 20, 110, 70})),
        detection(corners(10, 20, 110, 70), 0.7),
        42,
        "text",
        detection(corners(0, 0, 1, 2), 0.6)},
       {annotation(kBox, 0.7, "Unknown"), annotation({0.0, 0.0, 1.0, 2.0}, 0.6, "Unknown")},
       8},
      {"detection whose size overflows",
       "detection",
       {detection(corners(-1e308, 0, 1e308, 1)), detection(corners(0, -1e200, 1e200, 1e200))},
       Json::array(),
       2},
      {"segmentation: masks win over segmentation",
       "instance_segmentation",
       {{{"bounding_box", corners(10, 20, 110, 70)},
         {"confidence", 0.8},
         {"category", "c"},
         {"masks", {{1, 2}}},
         {"segmentation", {{3, 4}}}}},
       {annotation(kBox, 0.8, "c", {{1, 2}})}},
      {"segmentation alone",
       "instance_segmentation",
       {{{"bounding_box", corners(10, 20, 110, 70)}, {"segmentation", {{3, 4}}}}},
       {annotation(kBox, 0.0, "Unknown", {{3, 4}})}},
      {"segmentation without a shape",
       "instance_segmentation",
       {detection(corners(10, 20, 110, 70)), detection(corners(0, 0, 1, 2))},
       {annotation(kBox, 0.8, "Unknown"), annotation({0.0, 0.0, 1.0, 2.0}, 0.8, "Unknown")}},
  };
}

}  // namespace

TEST(Annotations, PredictionsBecomeAnnotationsOfTheProjectsForm) {
  for (const auto& c : conversion_cases()) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    // The item starts with "_id", "annotations" and "height", so the test can check that
    // "annotations" keeps second place.
    Json item = {{"_id", "i1"}, {"annotations", {"old"}}, {"height", 100}};
    if (c.expected.is_null()) {
      EXPECT_THROW(aa::add_dataset_item_annotations(item, c.result, c.project_type), odp::Error);
      EXPECT_EQ(logs.count(spdlog::level::err, "Error adding annotations: "), 1u);
      // A failing conversion logs one error and leaves the old annotations untouched.
      EXPECT_EQ(item["annotations"], Json::array({"old"}));
      continue;
    }
    Json& returned = aa::add_dataset_item_annotations(item, c.result, c.project_type);
    // The function returns the same item it was given, not a copy.
    EXPECT_EQ(&returned, &item);
    // The key keeps its place among the item's keys.
    EXPECT_EQ(item.begin().key(), "_id");
    EXPECT_EQ(std::next(item.begin()).key(), "annotations");
    std::set<std::string> ids;
    Json without_ids = Json::array();
    // Each annotation is copied, so erasing its id does not change the item.
    for (Json annotation : item["annotations"]) {
      std::vector<std::string> keys;
      for (const auto& [key, value] : annotation.items()) keys.push_back(key);
      EXPECT_EQ(keys, kAnnotationKeys);
      ids.insert(annotation["id"].get<std::string>());
      annotation.erase("id");
      without_ids.push_back(std::move(annotation));
    }
    EXPECT_EQ(without_ids, c.expected);
    // If two annotations shared an id, the set would be smaller than the list.
    EXPECT_EQ(ids.size(), c.expected.size()) << "every annotation has an id of its own";
    EXPECT_EQ(logs.count(spdlog::level::warn, "Skipping invalid prediction: "), c.skipped);
  }
}

TEST(Annotations, AnUnknownProjectTypeLeavesTheItemAsItWas) {
  LogCapture logs;
  Json item = {{"annotations", {"old"}}};
  // An unknown project type logs a warning and returns without raising, leaving the item
  // unchanged.
  aa::add_dataset_item_annotations(item, Json::array(), "keypoints");
  EXPECT_EQ(item, (Json{{"annotations", {"old"}}}));
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Unknown project type: keypoints"));
}

TEST(Annotations, BoxesTakeCornersToOriginAndSize) {
  const auto box = aa::convert_to_mscoco_format(10, 20, 110, 70);
  EXPECT_EQ(box, (std::array<double, 4>{10, 20, 100, 50}));
  // The corners are not checked for order, so reversed corners give a negative size: 1 - 5 = -4
  // and 2 - 5 = -3.
  EXPECT_EQ(aa::convert_to_mscoco_format(5, 5, 1, 2), (std::array<double, 4>{5, 5, -4, -3}));
}

TEST(Annotations, UpdateKeysCopySizesAndTheSplit) {
  const Json version_info = {{{"version", "v0"}, {"itemSetType", "test"}},
                             {{"version", "v1"}, {"itemSetType", "train"}}};
  Json items = {
      {{"height", 10}, {"width", 20}, {"area", 200}, {"versionInfo", version_info}},
      {{"image_height", 1},
       {"height", 5},
       {"width", 6},
       {"area", 30},
       {"versionInfo", Json::array()}},
      {{"height", 1},
       {"width", 1},
       {"area", 1},
       {"versionInfo", {{{"version", "v1"}, {"itemSetType", nullptr}}}}},
  };
  // The split comes from the versionInfo entry whose version matches "v1". An empty list gives
  // "unassigned", and a null itemSetType gives a null splitType.
  aa::update_dataset_items_keys(items, "v1");
  EXPECT_EQ(items[0]["image_height"], 10);
  EXPECT_EQ(items[0]["image_width"], 20);
  EXPECT_EQ(items[0]["image_area"], 200);
  EXPECT_EQ(items[0]["splitType"], "train");
  EXPECT_EQ(items[0]["height"], 10) << "the source keys stay";
  // The second item's existing image_height is overwritten with its height, 5, but stays first
  // among its keys.
  EXPECT_EQ(items[1].begin().key(), "image_height") << "an existing key keeps its place";
  EXPECT_EQ(items[1]["image_height"], 5);
  EXPECT_EQ(items[1]["splitType"], "unassigned");
  EXPECT_TRUE(items[2]["splitType"].is_null());

  Json partial = {{{"height", 1}, {"width", 1}, {"area", 1}, {"versionInfo", Json::array()}},
                  {{"height", 1}, {"width", 1}, {"versionInfo", Json::array()}}};
  // Items are handled in order. The second item lacks "area", and by the time it raises the first
  // item already has its splitType, while the second has received none of the new keys.
  EXPECT_THROW(aa::update_dataset_items_keys(partial, "v1"), odp::KeyError);
  EXPECT_TRUE(partial[0].contains("splitType"));
  EXPECT_FALSE(partial[1].contains("image_height"));
}
