// Image and annotation partitions, built on sparse files so the 2 GiB limit
// costs no disk.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "intake_helpers/constants.hpp"
#include "intake_helpers/partitions.hpp"
#include "test_tree.hpp"

namespace odp = orvane_data_processing;
namespace ih = orvane_data_processing::intake_helpers;
using odp::Json;
using scan_tests::files_of;
using scan_tests::kGiB;
using scan_tests::kMiB;
using scan_tests::LogCapture;
using scan_tests::TestTree;
using testing::ElementsAre;

namespace {

// Makes files of the given sizes (named 0.jpg, 1.jpg, ...) and returns their
// paths in that order.
std::vector<std::string> images(TestTree& tree, const std::vector<std::int64_t>& sizes) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    paths.push_back(tree.file(std::to_string(i) + ".jpg", sizes[i]));
  }
  return paths;
}

TEST(PartitionRecord, KeysInOrderAndStatsEntryWithoutFiles) {
  // Keys come out as partitionNum, sampleCount, diskSizeMB, type, files, and kMiB + 1 bytes round
  // up to 2 MB; the stats entry is the same record without files.
  const Json record = ih::make_partition_record(3, 2, kMiB + 1, ih::SAMPLES_PARTITION_TYPE,
                                                Json::array({"a.jpg", "b.jpg"}));
  EXPECT_EQ(record.dump(), R"({"partitionNum":3,"sampleCount":2,"diskSizeMB":2,"type":"samples",)"
                           R"("files":["a.jpg","b.jpg"]})");
  EXPECT_EQ(ih::partition_stats_entry(record).dump(),
            R"({"partitionNum":3,"sampleCount":2,"diskSizeMB":2,"type":"samples"})");
}

struct PackingCase {
  const char* name;
  std::vector<std::int64_t> sizes;
  // Indices of the files per partition, and each partition's diskSizeMB.
  std::vector<std::vector<int>> partitions;
  std::vector<std::int64_t> disk_size_mb;
};

TEST(GetImagesPartitions, PacksInOrderUnderTheLimit) {
  // Packing is greedy in input order under 2 GiB: in the third case 1500 + 1000 MiB overflows, so
  // 1000 MiB opens partition 2 and 400 MiB joins it (1400 MB) instead of going back to partition
  // 1, where it would fit; an oversize file stands alone, and even an empty file after it opens
  // the next.
  const PackingCase cases[] = {
      {"exactly the limit fits", {kGiB, kGiB - 1, 1}, {{0, 1, 2}}, {2048}},
      {"one byte more closes", {kGiB, kGiB - 1, 2}, {{0, 1}, {2}}, {2048, 1}},
      {"no going back to a closed partition",
       {1500 * kMiB, 1000 * kMiB, 400 * kMiB},
       {{0}, {1, 2}},
       {1500, 1400}},
      {"an oversize first image stands alone", {3 * kGiB, 1, 2}, {{0}, {1, 2}}, {3072, 1}},
      {"an oversize image in the middle", {10, 3 * kGiB, 10}, {{0}, {1}, {2}}, {1, 3072, 1}},
      {"empty files join the running partition", {0, 0, 1}, {{0, 1, 2}}, {1}},
      {"only empty files", {0, 0}, {{0, 1}}, {0}},
      {"an empty file after an oversize one opens the next", {3 * kGiB, 0}, {{0}, {1}}, {3072, 0}},
  };
  for (const PackingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestTree tree;
    const std::vector<std::string> paths = images(tree, c.sizes);
    const std::vector<Json> partitions = ih::get_images_partitions(paths);
    ASSERT_EQ(partitions.size(), c.partitions.size());
    for (std::size_t p = 0; p < partitions.size(); ++p) {
      std::vector<std::string> expected;
      for (int index : c.partitions[p]) expected.push_back(paths[index]);
      // Partitions are numbered from 1.
      EXPECT_EQ(partitions[p].at("partitionNum"), p + 1);
      EXPECT_EQ(partitions[p].at("sampleCount"), expected.size());
      EXPECT_EQ(partitions[p].at("diskSizeMB"), c.disk_size_mb[p]);
      EXPECT_EQ(partitions[p].at("type"), "samples");
      EXPECT_EQ(files_of(partitions[p]), expected);
    }
  }
}

TEST(GetImagesPartitions, SamePathTwiceCountsTwice) {
  TestTree tree;
  const std::string big = tree.file("big.jpg", kGiB + 1);
  // Two copies of kGiB + 1 bytes together exceed 2 GiB, so the second copy opens partition 2.
  const std::vector<Json> partitions = ih::get_images_partitions({big, big});
  ASSERT_EQ(partitions.size(), 2u);
  EXPECT_THAT(files_of(partitions[1]), ElementsAre(big));
}

TEST(GetImagesPartitions, EmptyInputAndMissingFile) {
  TestTree tree;
  {
    LogCapture log;
    EXPECT_TRUE(ih::get_images_partitions({}).empty());
    EXPECT_TRUE(log.contains("Created 0 image partitions"));
  }
  const std::string present = tree.file("a.jpg", 5);
  // Unlike the video partitions, a missing file raises FileNotFoundError for the whole call
  // instead of being skipped.
  EXPECT_THROW(ih::get_images_partitions({present, tree.path("missing.jpg")}),
               odp::FileNotFoundError);
}

TEST(GetAnnotationsPartition, AllFilesInPartitionZeroWhateverTheirSize) {
  TestTree tree;
  const std::string big = tree.file("annotations/train.json", 3 * kGiB);
  const std::string small = tree.file("annotations/labels.txt", 1);
  // All annotation files go into one partition numbered 0, in input order and with no size limit;
  // 3 GiB + 1 byte rounds up to 3073 MB.
  const Json record = ih::get_annotations_partition({small, big});
  EXPECT_EQ(record.at("partitionNum"), 0);
  EXPECT_EQ(record.at("sampleCount"), 2);
  EXPECT_EQ(record.at("diskSizeMB"), 3073);
  EXPECT_EQ(record.at("type"), "annotation");
  EXPECT_THAT(files_of(record), ElementsAre(small, big));

  // No files still give a record, with zero counts and an empty files array.
  const Json empty = ih::get_annotations_partition({});
  EXPECT_EQ(empty.at("sampleCount"), 0);
  EXPECT_EQ(empty.at("diskSizeMB"), 0);
  EXPECT_EQ(empty.at("files"), Json::array());
}

}  // namespace
