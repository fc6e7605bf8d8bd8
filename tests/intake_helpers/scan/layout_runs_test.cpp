// One scan-and-partition run per dataset layout, on small trees laid out as
// users bring them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "intake_helpers/intake_helpers.hpp"
#include "test_tree.hpp"

namespace odp = orvane_data_processing;
namespace ih = orvane_data_processing::intake_helpers;
using odp::Json;
using scan_tests::kMiB;
using scan_tests::TestTree;
using scan_tests::video_files_of;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

using FrameLists = std::vector<std::vector<std::string>>;

TEST(LayoutRun, ImagesWithCocoAnnotations) {
  TestTree tree;
  const std::string a = tree.file("images/a.jpg", 3 * kMiB);
  const std::string b = tree.file("images/b.PNG", kMiB / 2);
  const std::string json = tree.file("annotations/instances.json", 100);
  tree.file("images/.DS_Store", 10);

  // Given only a root, the scan lists b.PNG as an image despite its upper-case suffix, leaves
  // .DS_Store out, and puts the JSON among annotation files.
  const ih::ScanResult scan = ih::scan_dataset(tree.root());
  EXPECT_THAT(scan.annotation_files, ElementsAre(json));
  ASSERT_THAT(scan.image_files, UnorderedElementsAre(a, b));

  // 100 bytes round up to 1 MB.
  const Json annotations = ih::get_annotations_partition(scan.annotation_files);
  EXPECT_EQ(
      ih::partition_stats_entry(annotations),
      Json::parse(R"({"partitionNum":0,"sampleCount":1,"diskSizeMB":1,"type":"annotation"})"));
  // 3 MiB + 0.5 MiB = 3.5 MiB rounds up to 4 MB.
  const std::vector<Json> samples = ih::get_images_partitions(scan.image_files);
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(ih::partition_stats_entry(samples[0]),
            Json::parse(R"({"partitionNum":1,"sampleCount":2,"diskSizeMB":4,"type":"samples"})"));
  // The files keep the order in which the scan listed them.
  EXPECT_EQ(samples[0].at("files"), Json(scan.image_files));
}

TEST(LayoutRun, KineticsVideosWithCsvLabels) {
  TestTree tree;
  const std::string small = tree.file("train/abseiling/x1.mp4", kMiB);
  const std::string large = tree.file("train/archery/x2.mkv", 5 * kMiB);
  const std::string upper = tree.file("val/archery/x3.MP4", kMiB);
  const std::string csv = tree.file("annotations/train.csv", 200);

  const ih::ScanResult scan = ih::scan_dataset(tree.root());
  EXPECT_THAT(scan.annotation_files, ElementsAre(csv));
  EXPECT_THAT(scan.image_files, UnorderedElementsAre(small, large, upper));

  // The scan lists x3.MP4, but the Kinetics partitioner drops it; x2.mkv comes before x1.mp4
  // though its folder sorts later, and 5 + 1 MiB gives 6 MB.
  const ih::VideoPartitionResult result = ih::get_kinetics_partitions(scan.image_files);
  EXPECT_EQ(result.unique_videos, 2) << "an upper-case suffix is not a Kinetics video";
  ASSERT_EQ(result.partitions.size(), 1u);
  EXPECT_EQ(result.partitions[0].at("files"), Json::array({large, small}));
  EXPECT_EQ(result.partitions[0].at("diskSizeMB"), 6);
}

TEST(LayoutRun, MotSequences) {
  TestTree tree;
  const std::string s1f2 = tree.file("train/MOT17-02/img1/000002.jpg", 1000);
  const std::string s1f1 = tree.file("train/MOT17-02/img1/000001.jpg", 1000);
  const std::string s2f1 = tree.file("train/MOT17-04/img1/000001.jpg", 1000);
  const std::string gt = tree.file("train/MOT17-02/gt/gt.txt", 50);
  const std::string ini = tree.file("train/MOT17-02/seqinfo.ini", 50);

  // Naming the mot layout puts gt.txt and seqinfo.ini among the annotation files.
  const ih::ScanResult scan = ih::scan_dataset(tree.root(), true, "mot");
  EXPECT_THAT(scan.annotation_files, UnorderedElementsAre(gt, ini));
  const ih::VideoPartitionResult result = ih::get_mot_partitions(scan.image_files);
  EXPECT_EQ(result.unique_videos, 2);
  ASSERT_EQ(result.partitions.size(), 1u);
  // 000001 precedes 000002 though it was created second, and sampleCount counts the two sequences.
  EXPECT_EQ(video_files_of(result.partitions[0]), (FrameLists{{s1f1, s1f2}, {s2f1}}));
  EXPECT_EQ(result.partitions[0].at("sampleCount"), 2);
}

TEST(LayoutRun, DavisFramesWithPngMasks) {
  TestTree tree;
  const std::string f0 = tree.file("JPEGImages/480p/bear/00000.jpg", 2000);
  const std::string f1 = tree.file("JPEGImages/480p/bear/00001.jpg", 2000);
  const std::string g0 = tree.file("JPEGImages/480p/goat/00000.jpg", 2000);
  const std::string m0 = tree.file("Annotations/480p/bear/00000.png", 300);
  const std::string list = tree.file("ImageSets/2017/train.txt", 20);

  // Under the davis layout, PNG masks and the ImageSets list count as annotations.
  const ih::ScanResult scan = ih::scan_dataset(tree.root(), true, "davis");
  EXPECT_THAT(scan.annotation_files, UnorderedElementsAre(m0, list));
  const ih::VideoPartitionResult result = ih::get_davis_partitions(scan.image_files);
  EXPECT_EQ(result.unique_videos, 2);
  ASSERT_EQ(result.partitions.size(), 1u);
  EXPECT_EQ(video_files_of(result.partitions[0]), (FrameLists{{f0, f1}, {g0}}));
  // Three frames of 2000 bytes, 6000 bytes in all, round up to 1 MB.
  EXPECT_EQ(result.partitions[0].at("diskSizeMB"), 1);
}

TEST(LayoutRun, CocoVideoFrames) {
  TestTree tree;
  const std::string t0 = tree.file("train/walk/000000.jpg", kMiB);
  const std::string t1 = tree.file("train/walk/000001.jpg", kMiB);
  const std::string v0 = tree.file("val/run/000000.jpg", kMiB);
  const std::string json = tree.file("annotations/train.json", 100);

  const ih::ScanResult scan = ih::scan_dataset(tree.root());
  EXPECT_THAT(scan.annotation_files, ElementsAre(json));
  std::vector<std::string> all = scan.annotation_files;
  all.insert(all.end(), scan.image_files.begin(), scan.image_files.end());
  // The annotation JSON is passed in with the frames but adds no video, and the 3 MB below shows
  // its 100 bytes are not counted either.
  const ih::VideoPartitionResult result = ih::get_video_mscoco_partitions(all);
  EXPECT_EQ(result.unique_videos, 2);
  ASSERT_EQ(result.partitions.size(), 1u);
  EXPECT_EQ(video_files_of(result.partitions[0]), (FrameLists{{t0, t1}, {v0}}));
  // sampleCount counts the three frames, not the two videos.
  EXPECT_EQ(result.partitions[0].at("sampleCount"), 3);
  EXPECT_EQ(result.partitions[0].at("diskSizeMB"), 3);
}

TEST(LayoutRun, YoutubeBbFrames) {
  TestTree tree;
  const std::string a2 = tree.file("train/AAB6lO-XiKE_2.jpg", 500);
  const std::string a10 = tree.file("train/AAB6lO-XiKE_10.jpg", 500);
  const std::string b1 = tree.file("val/-0l_7J3yC4Y_1.png", 500);
  const std::string csv = tree.file("yt_bb_detection_train.csv", 80);

  const ih::ScanResult scan = ih::scan_dataset(tree.root());
  EXPECT_THAT(scan.annotation_files, ElementsAre(csv));
  // Ids may hold hyphens and underscores; only the part after the last underscore is read as the
  // frame number.
  const ih::VideoPartitionResult result = ih::get_youtube_bb_partitions(scan.image_files);
  EXPECT_EQ(result.unique_videos, 2);
  ASSERT_EQ(result.partitions.size(), 1u);
  // -0l_7J3yC4Y sorts before AAB6lO-XiKE since '-' precedes 'A', and frame 2 precedes frame 10.
  EXPECT_EQ(video_files_of(result.partitions[0]), (FrameLists{{b1}, {a2, a10}}));
}

}  // namespace
