// The fixed augmentation job's pure pieces: the split filter, the names of
// new pictures, the boxes read for the transforms and the partition
// statistics.

#include "augment_job/stages.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "augment_job/partition_stats.hpp"
#include "core/errors.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::augment_job::calculate_partition_stats;
using odp::augment_job::filter_dataset_items;
using odp::augment_job::load_bboxes;
using odp::augment_job::new_image_name;

namespace {

// Tests the augment job's stage functions directly on JSON. filter_dataset_items keeps the train
// items of one version. new_image_name invents unique flat names that keep an image extension.
// load_bboxes collects the boxes of an item's version entry together with their annotation
// positions. calculate_partition_stats groups items by partition and sums file sizes read from a
// folder. entry and item build minimal records, and ItemLosses records per-stage drops when one is
// passed in.
Json entry(const char* version, const char* split) {
  return Json{{"version", version}, {"itemSetType", split}, {"annotation", Json::array()}};
}

Json item(const char* id, Json entries) {
  return Json{
      {"_id", id}, {"filename", std::string(id) + ".jpg"}, {"versionInfo", std::move(entries)}};
}

TEST(FilterDatasetItems, KeepsTrainItemsOfTheVersionOnceWithOnlyThatEntry) {
  // Expected outcomes. "train-now" is kept because its v1.0 entry is train. "val-now" is dropped
  // because its v1.0 entry is val, even though v0.9 is train. "other-version" has no v1.0 entry.
  // "twice" is kept once with a single entry.
  Json batch = Json::array({
      item("train-now", Json::array({entry("v0.9", "test"), entry("v1.0", "train")})),
      item("val-now", Json::array({entry("v1.0", "val"), entry("v0.9", "train")})),
      item("other-version", Json::array({entry("v2.0", "train")})),
      item("twice", Json::array({entry("v1.0", "train"), entry("v1.0", "train")})),
      // The split of another version's entry is never read.
      item("no-split-elsewhere", Json::array({Json{{"version", "v0.1"}}, entry("v1.0", "train")})),
  });
  const Json kept = filter_dataset_items(batch, "v1.0");
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0]["_id"], "train-now");
  EXPECT_EQ(kept[1]["_id"], "twice");
  EXPECT_EQ(kept[2]["_id"], "no-split-elsewhere");
  for (const Json& record : kept) {
    ASSERT_EQ(record["versionInfo"].size(), 1u);
    EXPECT_EQ(record["versionInfo"][0]["version"], "v1.0");
  }
}

TEST(FilterDatasetItems, ABadItemCostsOnlyItselfAndABatchMustBeAList) {
  odp::augment_job::ItemLosses losses;
  Json batch = Json::array(
      {Json{{"_id", "no-version-info"}}, item("good", Json::array({entry("v1.0", "train")}))});
  // The record without versionInfo is skipped and counted under the filter stage instead of
  // aborting the batch. A non-array batch raises TypeError.
  const Json kept = filter_dataset_items(batch, "v1.0", &losses);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["_id"], "good");
  EXPECT_EQ(losses.count(odp::augment_job::kFilterStage), 1u);
  EXPECT_THROW(filter_dataset_items(Json::object(), "v1.0"), odp::TypeError);
}

TEST(NewImageName, KeepsTheLastExtensionOfTheLastComponent) {
  struct Case {
    const char* source;
    const char* extension;
  };
  // Extensions keep their case, only the last dot counts, dots in directory names are ignored, and
  // parent-directory prefixes drop out, so the new name contains no slash.
  for (const Case& c : {Case{"photo.JPG", ".JPG"}, Case{"cat.photo.PNG", ".PNG"},
                        Case{"folder/sub.dir/frame.jpeg", ".jpeg"}, Case{"../../x.png", ".png"}}) {
    SCOPED_TRACE(c.source);
    const std::string name = new_image_name(c.source);
    EXPECT_EQ(name.find('/'), std::string::npos);
    ASSERT_GT(name.size(), std::string(c.extension).size());
    EXPECT_EQ(name.substr(name.size() - std::string(c.extension).size()), c.extension);
    // The extension's dot is the only dot in the new name, so no other part of the source name
    // carries over.
    EXPECT_EQ(name.find('.'), name.size() - std::string(c.extension).size());
  }
  // Two calls with the same source differ, so names cannot be derived from the source alone.
  EXPECT_NE(new_image_name("a.jpg"), new_image_name("a.jpg"));
  for (const char* refused :
       {"no_extension", "archive.tar.gz.", "folder.d/readme", "notes.txt", "x.jp g"}) {
    SCOPED_TRACE(refused);
    EXPECT_THROW(new_image_name(refused), odp::ValueError);
  }
}

TEST(LoadBboxes, ReadsTheBoxesOfTheEntryWithTheirAnnotationPositions) {
  Json record = item("a", Json::array({entry("v1.0", "train")}));
  record["versionInfo"][0]["annotation"] = Json::array(
      {Json{{"bbox", {1, 2, 3, 4}}}, Json{{"bbox", nullptr}}, Json{{"bbox", {5, 6, 7, 8}}}});
  const auto boxes = load_bboxes(record);
  EXPECT_EQ(boxes.boxes, Json::parse("[[1, 2, 3, 4], [5, 6, 7, 8]]"));
  EXPECT_EQ(boxes.sources, (std::vector<std::size_t>{0, 2}));

  record["versionInfo"][0]["annotation"].push_back(Json{{"category", "no box field"}});
  EXPECT_THROW(load_bboxes(record), odp::KeyError);
}

TEST(CalculatePartitionStats, CountsAndSizesPerPartitionInOrderOfFirstOccurrence) {
  odp::testing::TempDir folder;
  // 524288 bytes is half a mebibyte. Partition 3 holds three such files (1.5) and partition 4
  // holds one (0.5), while the 1000-byte file gives 1000 / 1048576.
  const std::string half_mebibyte(524288, 'x');
  Json items = Json::array();
  int index = 0;
  for (int partition : {3, 3, 4, 3}) {
    const std::string name = "f" + std::to_string(index++) + ".jpg";
    odp::testing::write_file(folder.file(name), half_mebibyte);
    items.push_back(Json{{"partitionNumber", partition}, {"local_file_path", name}});
  }
  odp::testing::write_file(folder.file("small.jpg"), std::string(1000, 'y'));
  items.push_back(Json{{"partitionNumber", 5}, {"local_file_path", "small.jpg"}});

  // Output follows first appearance (3, 4, 5), not the number order, and each entry is typed as
  // samples.
  const Json stats = calculate_partition_stats(items, folder.path());
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_EQ(stats[0], Json::parse(R"({"partitionNum": 3, "sampleCount": 3, "diskSizeMB": 1.5,
                                      "type": "samples"})"));
  EXPECT_EQ(stats[1]["partitionNum"], 4);
  EXPECT_EQ(stats[1]["sampleCount"], 1);
  EXPECT_DOUBLE_EQ(stats[1]["diskSizeMB"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(stats[2]["diskSizeMB"].get<double>(), 1000.0 / 1048576.0);

  // Empty input gives an empty list without needing a folder. An object raises TypeError, a
  // missing local_file_path raises KeyError, and a missing file throws.
  EXPECT_EQ(calculate_partition_stats(Json::array()), Json::array());
  EXPECT_THROW(calculate_partition_stats(Json::object()), odp::TypeError);
  EXPECT_THROW(calculate_partition_stats(Json::array({Json{{"partitionNumber", 1}}})),
               odp::KeyError);
  EXPECT_ANY_THROW(calculate_partition_stats(
      Json::array({Json{{"partitionNumber", 1}, {"local_file_path", "gone.jpg"}}}), folder.path()));
}

}  // namespace
