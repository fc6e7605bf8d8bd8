// The shared records and the second stage that merges details into items.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "format_readers/common/details_index.hpp"
#include "format_readers/common/details_merge.hpp"
#include "format_readers/common/importer_records.hpp"
#include "support/log_capture.hpp"

namespace fr = orvane_data_processing::format_readers;
namespace odp = orvane_data_processing;
using odp::Json;
using odp::testing::LogCapture;

namespace {

// Checks the shared record types and the merge stage of the readers. AnnotationRecord and
// ClasswiseSplitCounts write a fixed key order, and video_details_fields builds a record from
// positional values. DetailsIndex keeps keys in the order first stored, while a later store
// replaces the value. merge_details_into_items takes a JSON array of items and a MergeRule whose
// lookup maps each item to a key and optional details. Matched items get those details merged into
// sample_details and an is_complete flag set by the rule's Completeness. Unmatched items are
// dropped with a warning.
TEST(AnnotationRecord, WritesTheElevenKeysInTheirOrder) {
  fr::AnnotationRecord record;
  record.id = "abc";
  record.bbox = {1.0, 2.0, 3.0, 4.0};
  // The geometry fields come from box, computed from bbox here; to_json writes them between bbox
  // and category.
  record.box = fr::calculate_bbox_properties(record.bbox);
  record.category = "cat";
  EXPECT_EQ(odp::dump_json(record.to_json()),
            R"({"id": "abc", "segmentation": [], "isCrowd": [], "confidence": 0.0, )"
            R"("bbox": [1.0, 2.0, 3.0, 4.0], "height": 4.0, "width": 3.0, "center": [2.5, 4.0], )"
            R"("area": 12.0, "category": "cat", "masks": []})");
}

TEST(ClasswiseSplitCounts, CountsBySplitAndAppendsTheTotal) {
  fr::ClasswiseSplitCounts counts;
  // Adding dog twice keeps one entry in first-added order, so dog stays before cat.
  counts.add_category("dog");
  counts.add_category("cat");
  counts.add_category("dog");
  counts.count("cat", "val");
  counts.count("cat", "val");
  // Two val counts plus one unassigned count give a total of 3.
  counts.count("cat", "unassigned");
  EXPECT_EQ(odp::dump_json(counts.to_json()),
            R"({"dog": {"train": 0, "val": 0, "test": 0, "unassigned": 0, "total": 0}, )"
            R"("cat": {"train": 0, "val": 2, "test": 0, "unassigned": 1, "total": 3}})");
  // Unknown categories and unknown splits both throw KeyError instead of adding keys.
  EXPECT_THROW(counts.count("cow", "train"), odp::KeyError);
  EXPECT_THROW(counts.count("cat", "unknown"), odp::KeyError);
}

TEST(VideoDetailsFields, WritesTheRecordsFieldsInTheirOrder) {
  EXPECT_EQ(odp::dump_json(fr::video_details_fields("bear", "val", 12, 24, 0.5)),
            R"({"sequence_name": "bear", "splitType": "val", "total_frames": 12, )"
            R"("frame_rate": 24, "duration_seconds": 0.5})");
  // The seven-argument form appends video_height and video_width. Values are written as given, so
  // a string frame rate and a null pass through unchanged.
  EXPECT_EQ(odp::dump_json(fr::video_details_fields("cow", "train", 3, "30", 0.1, 48, nullptr)),
            R"({"sequence_name": "cow", "splitType": "train", "total_frames": 3, )"
            R"("frame_rate": "30", "duration_seconds": 0.1, "video_height": 48, )"
            R"("video_width": null})");
}

TEST(DetailsIndex, ALaterRecordTakesTheFirstPlaceOfItsKey) {
  fr::DetailsIndex<int> index;
  index.store("b", 1);
  index.store("a", 2);
  // Storing b again replaces its value but keeps b in its first place.
  index.store("b", 3);
  fr::DetailsIndex<int> moved = std::move(index);
  std::vector<std::pair<std::string, int>> entries(moved.begin(), moved.end());
  EXPECT_THAT(entries, testing::ElementsAre(testing::Pair("b", 3), testing::Pair("a", 2)));
  // find returns a pointer, which is null for an absent key.
  ASSERT_NE(moved.find("a"), nullptr);
  EXPECT_EQ(*moved.find("a"), 2);
  EXPECT_EQ(moved.find("c"), nullptr);
}

// The lambda captures details by reference, so the rule must not outlive that object. An item
// without a filename is looked up under "None".
fr::MergeRule rule_by_filename(const Json& details, fr::Completeness completeness,
                               bool skip_empty = false) {
  return fr::MergeRule{[&details](const Json& item) {
                         const std::string key = item.value("filename", "None");
                         fr::DetailsMatch match{key, std::nullopt};
                         if (details.contains(key)) match.details = details[key];
                         return match;
                       },
                       completeness, skip_empty};
}

TEST(MergeDetailsIntoItems, MergesFieldsInPlaceOrderAndMarksCompleteness) {
  const Json details = odp::parse_json(
      R"({"a.jpg": {"splitType": "train", "image_height": 0, "image_width": 480, "annotations": [1]},
          "b.jpg": {"image_height": null, "image_width": 5},
          "c.jpg": {"splitType": "val"}})");
  Json batch = odp::parse_json(
      R"([{"_id": "1", "splitType": "unassigned", "filename": "a.jpg", "extra": true},
          {"_id": "2", "filename": "b.jpg"},
          {"_id": "3", "filename": "c.jpg", "image_height": 3, "image_width": 4},
          {"_id": "4", "filename": "d.jpg"}])");
  LogCapture logs;
  // Item 1's splitType is overwritten by the details' value. Keys keep the item's order, with new
  // keys appended after them.
  const Json processed = fr::merge_details_into_items(
      batch, rule_by_filename(details, fr::Completeness::sizes_hold_values));
  ASSERT_EQ(processed.size(), 3u);
  EXPECT_EQ(
      odp::dump_json(processed[0]),
      R"({"sample_details": {"_id": "1", "splitType": "train", "filename": "a.jpg", )"
      R"("extra": true, "image_height": 0, "image_width": 480, "annotations": [1]}, "is_complete": true})");
  // a.jpg counts as complete with a height of 0, but b.jpg's null height fails sizes_hold_values.
  EXPECT_FALSE(processed[1]["is_complete"].get<bool>());
  // A size the item carried before the merge counts as well.
  EXPECT_TRUE(processed[2]["is_complete"].get<bool>());
  // d.jpg has no details, so it is left out of the result with one warning.
  EXPECT_EQ(logs.messages(spdlog::level::warn),
            std::vector<std::string>{"'d.jpg' not found in images_details"});

  const Json present = fr::merge_details_into_items(
      batch, rule_by_filename(details, fr::Completeness::sizes_present));
  // Under sizes_present, a null height still counts as present.
  EXPECT_TRUE(present[1]["is_complete"].get<bool>());
}

TEST(MergeDetailsIntoItems, EmptyItemsPassSilentlyOnlyWhereTheRuleSaysSo) {
  const Json details = odp::parse_json(R"({"a.jpg": {"image_height": 1, "image_width": 1}})");
  const Json batch = odp::parse_json(R"([{}, {"filename": "a.jpg"}, null])");
  LogCapture logs;
  const Json processed = fr::merge_details_into_items(
      batch, rule_by_filename(details, fr::Completeness::sizes_present, true));
  // With skip_empty set, the empty object and the null pass without a log, leaving one item.
  EXPECT_EQ(processed.size(), 1u);
  EXPECT_TRUE(logs.entries().empty());
  // Without skip_empty, the same empty items are a TypeError.
  EXPECT_THROW(fr::merge_details_into_items(
                   batch, rule_by_filename(details, fr::Completeness::sizes_present, false)),
               odp::TypeError);
  // An object in place of an array is a TypeError; an empty array gives back an empty array.
  EXPECT_THROW(fr::merge_details_into_items(
                   Json::object(), rule_by_filename(details, fr::Completeness::sizes_present)),
               odp::TypeError);
  EXPECT_EQ(fr::merge_details_into_items(
                Json::array(), rule_by_filename(details, fr::Completeness::sizes_present)),
            Json::array());
}

}  // namespace
