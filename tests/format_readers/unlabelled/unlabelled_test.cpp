/*
 * These tests cover add_unlabelled_dataset_items_details. It wraps each batch item as
 * {sample_details, is_complete}, forcing splitType to "unassigned", category to "", and
 * annotations to a fresh empty list. Keys already present keep their place; missing ones are
 * appended after them. An item counts as complete only when both image_height and image_width keys
 * exist, even if one is null. An empty batch logs both debug lines, and a non-object item or a
 * non-array batch raises TypeError.
 */
#include "format_readers/unlabelled/unlabelled.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::unlabelled::add_unlabelled_dataset_items_details;

namespace {

TEST(Unlabelled, MarksEveryItemUnassignedKeepingFieldOrderAndOwnLists) {
  const Json batch = Json::array({
      {{"_id", "a"},
       {"splitType", "train"},
       {"filename", "a.jpg"},
       {"category", "cat"},
       {"annotations", {{{"id", "1"}}, {{"id", "2"}}}}},
      {{"_id", "b"}, {"image_height", nullptr}, {"image_width", 0}},
      {{"_id", "c"}, {"image_width", 5}},
  });
  Json entries = add_unlabelled_dataset_items_details(batch);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(odp::dump_json(entries[0]),
            R"({"sample_details": {"_id": "a", "splitType": "unassigned", "filename": "a.jpg", )"
            R"("category": "", "annotations": []}, "is_complete": false})");
  EXPECT_EQ(odp::dump_json(entries[1]["sample_details"]),
            R"({"_id": "b", "image_height": null, "image_width": 0, "splitType": "unassigned", )"
            R"("category": "", "annotations": []})");
  // Present counts, even when null; one missing size is incomplete, still returned.
  EXPECT_EQ(entries[1]["is_complete"], true);
  EXPECT_EQ(entries[2]["is_complete"], false);
  EXPECT_EQ(entries[2]["sample_details"]["_id"], "c");
  // Each entry owns its annotations list, so changing one entry leaves the others empty.
  entries[0]["sample_details"]["annotations"].push_back(1);
  EXPECT_TRUE(entries[1]["sample_details"]["annotations"].empty());
}

TEST(Unlabelled, EmptyBatchesLogBothLinesAndBadBatchesRaise) {
  odp::testing::LogCapture logs;
  EXPECT_EQ(add_unlabelled_dataset_items_details(Json::array()), Json::array());
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "Batch dataset items: []"));
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "Processed batch: []"));
  // A null among valid items still raises, instead of being skipped.
  EXPECT_THROW(add_unlabelled_dataset_items_details(Json::array({{{"_id", "a"}}, nullptr})),
               odp::TypeError);
  EXPECT_THROW(add_unlabelled_dataset_items_details(Json::object()), odp::TypeError);
}

}  // namespace
