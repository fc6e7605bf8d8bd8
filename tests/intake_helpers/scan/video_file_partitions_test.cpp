// Whole-file video partitions (Kinetics and class-folder video layouts), on
// sparse files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
using testing::IsEmpty;

namespace {

// The files one partition must list, in order, and its diskSizeMB.
struct Expected {
  std::vector<std::string> files;
  std::int64_t disk_size_mb;
};

// Beyond the given fields, this checks that partitionNum runs 1, 2, 3 in list order, that
// sampleCount equals the number of files, and that every partition has type "samples".
void expect_partitions(const std::vector<Json>& partitions, const std::vector<Expected>& expected) {
  ASSERT_EQ(partitions.size(), expected.size());
  for (std::size_t p = 0; p < partitions.size(); ++p) {
    EXPECT_EQ(partitions[p].at("partitionNum"), p + 1);
    EXPECT_EQ(partitions[p].at("sampleCount"), expected[p].files.size());
    EXPECT_EQ(partitions[p].at("diskSizeMB"), expected[p].disk_size_mb);
    EXPECT_EQ(partitions[p].at("type"), "samples");
    EXPECT_EQ(files_of(partitions[p]), expected[p].files);
  }
}

// Videos come out largest first (5120, 3072, 100 MiB). A video already over the 2048 MiB that
// partitions can otherwise hold sits alone, and the 100 MiB file is not added to the 3 GiB
// partition.
TEST(GetKineticsPartitions, LargestFirstWithOversizeVideosAlone) {
  TestTree tree;
  const std::string three = tree.file("a.mp4", 3 * kGiB);
  const std::string hundred = tree.file("b.avi", 100 * kMiB);
  const std::string five = tree.file("c.mkv", 5 * kGiB);
  const ih::VideoPartitionResult result = ih::get_kinetics_partitions({three, hundred, five});
  EXPECT_EQ(result.unique_videos, 3);
  expect_partitions(result.partitions, {{{five}, 5120}, {{three}, 3072}, {{hundred}, 100}});
}

// Sorted as 1200, 1000, 900, 800: 1200 + 1000 = 2200 exceeds 2048, so 1200 sits alone; 1000 + 900
// = 1900 fits; 1900 + 800 = 2700 does not, so 800 opens a third partition. It is never tried in
// the first, where 1200 + 800 = 2000 would have fitted.
TEST(GetKineticsPartitions, PacksSortedVideosWithoutGoingBack) {
  TestTree tree;
  const std::string v800 = tree.file("v800.mp4", 800 * kMiB);
  const std::string v1200 = tree.file("v1200.mp4", 1200 * kMiB);
  const std::string v900 = tree.file("v900.mov", 900 * kMiB);
  const std::string v1000 = tree.file("v1000.mp4", 1000 * kMiB);
  const ih::VideoPartitionResult result = ih::get_kinetics_partitions({v800, v1200, v900, v1000});
  EXPECT_EQ(result.unique_videos, 4);
  expect_partitions(result.partitions, {{{v1200}, 1200}, {{v1000, v900}, 1900}, {{v800}, 800}});
}

// Exactly 2048 MiB fills a partition, and adding even 1 MiB would pass the limit. The equal-size
// first and second keep their input order, the empty video sorts last, and their 2 MiB total gives
// diskSizeMB 2.
TEST(GetKineticsPartitions, ExactLimitAndEqualSizesAndEmptyVideos) {
  TestTree tree;
  const std::string exact = tree.file("exact.mp4", 2 * kGiB);
  const std::string first = tree.file("first.mp4", kMiB);
  const std::string second = tree.file("second.mp4", kMiB);
  const std::string empty = tree.file("empty.mp4", 0);
  const ih::VideoPartitionResult result =
      ih::get_kinetics_partitions({empty, first, exact, second});
  expect_partitions(result.partitions, {{{exact}, 2048}, {{first, second, empty}, 2}});
}

// Only lower-case known suffixes are taken: upper.MP4, web.webm and the missing .mp4 are skipped.
// The path given twice is kept twice, and its 20 bytes round up to 1 MiB.
TEST(GetKineticsPartitions, SkipsOtherSuffixesAndMissingFiles) {
  TestTree tree;
  const std::string kept = tree.file("kept.mp4", 10);
  const std::vector<std::string> inputs = {tree.file("upper.MP4", 10), tree.file("web.webm", 10),
                                           tree.path("missing.mp4"), kept, kept};
  LogCapture log;
  const ih::VideoPartitionResult result = ih::get_kinetics_partitions(inputs);
  // unique_videos counts accepted entries, not distinct paths.
  EXPECT_EQ(result.unique_videos, 2) << "the same path given twice counts twice";
  expect_partitions(result.partitions, {{{kept, kept}, 1}});

  // A path that was never created yields no partitions, zero videos and the "Created 0 video
  // partitions" log line.
  const ih::VideoPartitionResult none = ih::get_video_imagenet_partitions({tree.path("x.mp4")});
  EXPECT_THAT(none.partitions, IsEmpty());
  EXPECT_EQ(none.unique_videos, 0);
  EXPECT_TRUE(log.contains("Created 0 video partitions"));
}

// Sizes of 2049, 1024 and 1025 MiB: the first is alone, and 1025 + 1024 = 2049 exceeds 2048, so
// there are three partitions. Both functions must produce identical JSON.
TEST(GetVideoImagenetPartitions, SameRuleAsKinetics) {
  TestTree tree;
  const std::vector<std::string> inputs = {tree.file("a.mp4", 2 * kGiB + 1),
                                           tree.file("b.mov", kGiB), tree.file("c.avi", kGiB + 1)};
  const ih::VideoPartitionResult kinetics = ih::get_kinetics_partitions(inputs);
  const ih::VideoPartitionResult imagenet = ih::get_video_imagenet_partitions(inputs);
  EXPECT_EQ(Json(kinetics.partitions), Json(imagenet.partitions));
  EXPECT_EQ(kinetics.partitions.size(), 3u);
}

}  // namespace
