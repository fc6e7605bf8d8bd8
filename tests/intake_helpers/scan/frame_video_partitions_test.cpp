// Partitions of the layouts that store videos as frame images: YouTube-BB,
// DAVIS, MOT and COCO-style video. Frame files are sparse, so videos of
// several GiB cost no disk.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "intake_helpers/frame_videos.hpp"
#include "intake_helpers/partitions.hpp"
#include "test_tree.hpp"

namespace odp = orvane_data_processing;
namespace ih = orvane_data_processing::intake_helpers;
using odp::Json;
using scan_tests::kGiB;
using scan_tests::kMiB;
using scan_tests::LogCapture;
using scan_tests::TestTree;
using scan_tests::video_files_of;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using FrameLists = std::vector<std::vector<std::string>>;

// partitionNum, sampleCount and diskSizeMB of every record.
std::vector<std::vector<std::int64_t>> numbers_of(const std::vector<Json>& partitions) {
  // Each record is checked to be a samples partition while its triple is collected, so a case
  // table can compare a whole partitioning as {number, count, MB} rows.
  std::vector<std::vector<std::int64_t>> numbers;
  for (const Json& record : partitions) {
    EXPECT_EQ(record.at("type"), "samples");
    numbers.push_back({record.at("partitionNum").get<std::int64_t>(),
                       record.at("sampleCount").get<std::int64_t>(),
                       record.at("diskSizeMB").get<std::int64_t>()});
  }
  return numbers;
}

using Numbers = std::vector<std::vector<std::int64_t>>;

TEST(ParseFrameNumber, AcceptsIntegerTextOnly) {
  // Integer text only: leading zeros, surrounding spaces, a sign and single underscores between
  // digits are accepted ("1_000" gives 1000); trailing letters, an empty string, a text prefix or
  // a doubled underscore give no number.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"000042", 42},         {" 12 ", 12},          {"+3", 3},          {"-2", -2},
      {"1_000", 1000},        {"12a", std::nullopt}, {"", std::nullopt}, {"frame_01", std::nullopt},
      {"1__0", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ih::parse_frame_number(text), expected) << "'" << text << "'";
  }
}

TEST(CreateVideoPartition, OrdersVideosByKeyAndCountsVideosOrFrames) {
  const ih::VideoFrameMap samples = {{"b", {"b/1", "b/2", "b/3"}}, {"a", {"a/1", "a/2"}}};
  // The map lists b before a, yet the files come out a then b; kMiB + 1 bytes shows as 2 MB, so
  // the size is rounded up to whole MiB, and partition number 4 is passed through as given.
  const Json by_videos = ih::create_video_partition(samples, kMiB + 1, 4, ih::SampleUnit::videos);
  EXPECT_EQ(by_videos.dump(),
            R"({"partitionNum":4,"sampleCount":2,"diskSizeMB":2,"type":"samples",)"
            R"("files":[["a/1","a/2"],["b/1","b/2","b/3"]]})");
  // Counting frames gives 3 + 2 = 5 samples, and a size of 0 stays 0 MB rather than rounding up.
  const Json by_frames = ih::create_video_partition(samples, 0, 1, ih::SampleUnit::frames);
  EXPECT_EQ(by_frames.at("sampleCount"), 5);
  EXPECT_EQ(by_frames.at("diskSizeMB"), 0);
}

// --- YouTube-BoundingBoxes: <video id>_<frame>.jpg|.png, grouped by name ---

TEST(GetYoutubeBbPartitions, GroupsFramesByNameInNumericOrder) {
  TestTree tree;
  const std::string clip10 = tree.file("clip_10.jpg");
  const std::string clip2 = tree.file("clip_2.jpg");
  const std::string no_id = tree.file("_0001.jpg");
  const std::string ab = tree.file("a_b_0007.png");
  const std::string train = tree.file("train/x_1.jpg");
  const std::string val = tree.file("val/x_2.jpg");
  // x_1 under train and x_2 under val join one video x, since grouping goes by file name alone;
  // _0001.jpg keeps an empty id, and a_b_0007.png is split at its last underscore into id a_b.
  std::vector<std::string> inputs = {clip10, clip2, no_id, ab, val, train};
  for (const char* skipped :
       {"clip_0007.JPG", "clip_.jpg", "clip_a1.jpg", "clip.jpg", "clip_3.jpeg"}) {
    inputs.push_back(tree.file(skipped));
  }
  // A path that was never created is skipped rather than raising.
  inputs.push_back(tree.path("gone_5.jpg"));

  const ih::VideoPartitionResult result = ih::get_youtube_bb_partitions(inputs);
  EXPECT_EQ(result.unique_videos, 4);
  ASSERT_EQ(result.partitions.size(), 1u);
  // Videos come out as the empty id, a_b, clip, x; frame 2 of clip precedes frame 10 because
  // frames sort by number, not by text.
  EXPECT_EQ(video_files_of(result.partitions[0]),
            (FrameLists{{no_id}, {ab}, {clip2, clip10}, {train, val}}));
  // sampleCount counts videos here: 4, not the 6 frames.
  EXPECT_EQ(result.partitions[0].at("sampleCount"), 4);
}

TEST(GetYoutubeBbPartitions, PacksWholeVideosInOrderOfFirstFrame) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> video_sizes;  // one video per size, two frames each
    Numbers numbers;
  };
  // The limit is 2 GiB (2048 MB); a 3 GiB video after a 10 MiB one closes the running partition,
  // then stands alone, so the next 10 MiB video opens partition 3.
  const Case cases[] = {
      {"two halves fill one partition exactly", {kGiB, kGiB}, {{1, 2, 2048}}},
      {"a third byte opens partition 2", {kGiB, kGiB, 1}, {{1, 2, 2048}, {2, 1, 1}}},
      {"an empty third video still fits", {kGiB, kGiB, 0}, {{1, 3, 2048}}},
      {"an oversize video between small ones",
       {10 * kMiB, 3 * kGiB, 10 * kMiB},
       {{1, 1, 10}, {2, 1, 3072}, {3, 1, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTree tree;
    std::vector<std::string> inputs;
    // Each video becomes two frames of half and the rest: a size of 1 gives frames of 0 and 1
    // byte, and a size of 0 gives two empty frames.
    for (std::size_t v = 0; v < c.video_sizes.size(); ++v) {
      const std::string id = "v" + std::to_string(v);
      const std::int64_t half = c.video_sizes[v] / 2;
      inputs.push_back(tree.file(id + "_1.jpg", half));
      inputs.push_back(tree.file(id + "_2.png", c.video_sizes[v] - half));
    }
    EXPECT_EQ(numbers_of(ih::get_youtube_bb_partitions(inputs).partitions), c.numbers);
  }
}

TEST(GetYoutubeBbPartitions, EmptyInputAndRepeatedPath) {
  LogCapture log;
  const ih::VideoPartitionResult none = ih::get_youtube_bb_partitions({});
  EXPECT_THAT(none.partitions, IsEmpty());
  EXPECT_EQ(none.unique_videos, 0);
  // An empty input still logs the total of zero partitions.
  EXPECT_TRUE(log.contains("Created 0 video partitions"));

  TestTree tree;
  const std::string frame = tree.file("v_1.jpg", kMiB);
  const ih::VideoPartitionResult twice = ih::get_youtube_bb_partitions({frame, frame});
  EXPECT_EQ(video_files_of(twice.partitions.at(0)), (FrameLists{{frame, frame}}));
  // The same frame given twice stays twice in its video and its size counts twice: 2 × 1 MiB = 2
  // MB.
  EXPECT_EQ(twice.partitions[0].at("diskSizeMB"), 2);
  // The final summary logs each record with single-quoted keys.
  EXPECT_TRUE(log.contains("Final Partitions from get_youtube_bb_partitions: [{'partitionNum': 1"));
}

// --- DAVIS: <partition folder>/<video folder>/<frame>.jpg|.jpeg ---

TEST(GetDavisPartitions, KeysByTwoFoldersAndKeepsFramelessVideos) {
  TestTree tree;
  const std::string f10 = tree.file("JPEGImages/480p/bear/00010.jpg");
  const std::string f9 = tree.file("JPEGImages/480p/bear/9.jpg");
  const std::string f100 = tree.file("JPEGImages/480p/bear/100.jpeg");
  const std::string cover = tree.file("JPEGImages/480p/bear/cover.jpg");
  const std::string poster = tree.file("JPEGImages/480p/cats/poster.jpg");
  const std::string other_root = tree.file("copy/480p/bear/1.jpg");
  // The video key is the two folders above the frame, 480p and bear, so copy/480p/bear/1.jpg joins
  // the JPEGImages frames; cover.jpg and poster.jpg carry no number and add no frame, yet cats is
  // still kept as a video with an empty list.
  std::vector<std::string> inputs = {f10, f9, f100, cover, poster, other_root};
  // Upper-case .JPG or .JPEG and any .png are not DAVIS frames and are skipped, as is the missing
  // path below.
  for (const char* skipped : {"upper/x/1.JPG", "png/x/2.png", "jpeg/x/3.JPEG"}) {
    inputs.push_back(tree.file(skipped));
  }
  inputs.push_back(tree.path("missing/x/4.jpg"));

  const ih::VideoPartitionResult result = ih::get_davis_partitions(inputs);
  EXPECT_EQ(result.unique_videos, 2);
  ASSERT_EQ(result.partitions.size(), 1u);
  // Frames sort by number, 1, 9, 00010, 100, whether the suffix is .jpg or .jpeg.
  EXPECT_EQ(video_files_of(result.partitions[0]), (FrameLists{{other_root, f9, f10, f100}, {}}));
  EXPECT_EQ(result.partitions[0].at("sampleCount"), 2);
}

TEST(GetDavisPartitions, OversizeVideoIsEmittedAtOnce) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> video_sizes;
    Numbers numbers;
    std::vector<std::vector<std::string>> keys;  // video folders per partition
  };
  // Unlike YouTube-BB, an oversize video gets its partition at once while the running one stays
  // open: v0 (1.5 GiB) is running, v1 (3 GiB) becomes partition 1, then v0 + v2 = 2.5 GiB
  // overflows, so v0 closes as 2 and v2 takes 3.
  const Case cases[] = {
      {"1.5, 3 and 1 GiB",
       {3 * kGiB / 2, 3 * kGiB, kGiB},
       {{1, 1, 3072}, {2, 1, 1536}, {3, 1, 1024}},
       {{"v1"}, {"v0"}, {"v2"}}},
      {"exactly the limit is packed as usual",
       {1, 2 * kGiB},
       {{1, 1, 1}, {2, 1, 2048}},
       {{"v0"}, {"v1"}}},
      {"two halves share", {kGiB, kGiB, 1}, {{1, 2, 2048}, {2, 1, 1}}, {{"v0", "v1"}, {"v2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTree tree;
    std::vector<std::string> inputs;
    for (std::size_t v = 0; v < c.video_sizes.size(); ++v) {
      inputs.push_back(tree.file("set/v" + std::to_string(v) + "/1.jpg", c.video_sizes[v]));
    }
    LogCapture log;
    // A video of exactly 2 GiB is not oversize: 1 byte + 2 GiB overflows, so v0 closes first as
    // partition 1 and v1 takes 2.
    const ih::VideoPartitionResult result = ih::get_davis_partitions(inputs);
    EXPECT_EQ(numbers_of(result.partitions), c.numbers);
    // Only partitions that exist are compared, so a short result fails on the numbers check above
    // instead of indexing past the end.
    for (std::size_t p = 0; p < c.keys.size() && p < result.partitions.size(); ++p) {
      FrameLists expected;
      for (const std::string& key : c.keys[p])
        expected.push_back({tree.path("set/" + key + "/1.jpg")});
      EXPECT_EQ(video_files_of(result.partitions[p]), expected);
    }
    // Only the first case has a 3 GiB second video; its log names the video by its two folders
    // joined with an underscore.
    if (c.video_sizes[1] == 3 * kGiB) {
      EXPECT_TRUE(log.contains("Created partition 1 for video set_v1 with 1 frames"));
    }
  }
}

TEST(GetDavisPartitions, FilesOrderedByKeyNotByArrival) {
  TestTree tree;
  const std::string bx = tree.file("b/x/1.jpg");
  const std::string ay = tree.file("a/y/1.jpg");
  // ay is given twice after bx; the duplicate stays, and a/y comes before b/x.
  const ih::VideoPartitionResult result = ih::get_davis_partitions({bx, ay, ay});
  EXPECT_EQ(video_files_of(result.partitions.at(0)), (FrameLists{{ay, ay}, {bx}}));
}

// --- MOT: .../<sequence>/img*/<frame>.jpg|.png ---

TEST(GetMotPartitions, KeepsImageFolderFramesGroupedBySequence) {
  TestTree tree;
  const std::string f9 = tree.file("train/seq02/img1/9.jpg");
  const std::string f10 = tree.file("train/seq02/img1/10.jpg");
  const std::string f100 = tree.file("train/seq02/img1/100.png");
  const std::string f1 = tree.file("train/seq02/img1/1.jpg");
  const std::string f001 = tree.file("train/seq02/img1/001.png");
  const std::string test5 = tree.file("test/seq02/img1/5.jpg");
  const std::string cover = tree.file("train/seq03/imgs/cover.jpg");
  // A sequence is keyed by its folder name alone, so test/seq02 joins train/seq02; seq03 has only
  // a frame without a number and is kept with no frames.
  std::vector<std::string> inputs = {f9, f10, f100, f1, f001, test5, cover};
  for (const char* skipped :
       {"train/seq04/gt/gt.txt", "train/seq04/det/000001.jpg", "train/seq04/img1/000001.JPG",
        "train/seq04/Img1/2.jpg", "train/seq04/images/3.jpg"}) {
    inputs.push_back(tree.file(skipped));
  }
  const ih::VideoPartitionResult result = ih::get_mot_partitions(inputs);
  EXPECT_EQ(result.unique_videos, 2);
  ASSERT_EQ(result.partitions.size(), 1u);
  // 1.jpg and 001.png share frame number 1 and keep their input order; then come 5, 9, 10 and 100
  // across the train and test copies.
  EXPECT_EQ(video_files_of(result.partitions[0]),
            (FrameLists{{f1, f001, test5, f9, f10, f100}, {}}));
}

TEST(GetMotPartitions, OversizeSequenceTakesTheNextNumberAtOnce) {
  TestTree tree;
  const std::string one = tree.file("seqA/img1/1.jpg", kGiB);
  const std::string big1 = tree.file("seqB/img1/1.jpg", 2 * kGiB);
  const std::string big2 = tree.file("seqB/img1/2.jpg", kGiB);
  const std::string half = tree.file("seqC/img1/1.jpg", kGiB / 2);
  LogCapture log;
  // seqB totals 3 GiB and is emitted as partition 1 while seqA (1 GiB) is still open; seqC's 0.5
  // GiB then joins seqA for 1536 MB in partition 2, and seqB's frames come out 1 then 2 though
  // given in reverse.
  const ih::VideoPartitionResult result = ih::get_mot_partitions({one, big2, big1, half});
  EXPECT_EQ(numbers_of(result.partitions), (Numbers{{1, 1, 3072}, {2, 2, 1536}}));
  EXPECT_EQ(video_files_of(result.partitions[0]), (FrameLists{{big1, big2}}));
  EXPECT_EQ(video_files_of(result.partitions[1]), (FrameLists{{one}, {half}}));
  EXPECT_TRUE(log.contains("Created partition 1 for video seqB with 2 frames"));
  EXPECT_TRUE(log.contains("Created 2 video partitions"));
}

// --- COCO-style video: <split>/<video id>/.../<frame>.jpg|.jpeg ---

TEST(GetVideoMscocoPartitions, KeysBySplitFolderNearestTheFile) {
  TestTree tree;
  const std::string f7 = tree.file("train/clip1/000007.jpg");
  const std::string f2 = tree.file("train/clip1/000002.jpeg");
  const std::string upper = tree.file("TRAIN/Clip1/3.jpg");
  const std::string direct = tree.file("val/000001.jpg");
  const std::string nested = tree.file("train/a/val/b/3.jpg");
  const std::string clip10 = tree.file("train/clip10/1.jpg");
  const std::string clip2 = tree.file("train/clip2/1.jpg");
  const std::string test = tree.file("test/z/deep/4.jpg");
  // The key is the split folder nearest the file plus the folder after it: train/a/val/b/3.jpg is
  // video b under val, and test/z/deep/4.jpg is video z under test.
  std::vector<std::string> inputs = {f7, f2, upper, direct, nested, clip10, clip2, test};
  inputs.push_back(tree.file("data/train/x/frame_0001.jpg"));  // no frame number
  inputs.push_back(tree.file("other/y/1.jpg"));                // no split folder
  inputs.push_back(tree.file("val/z/1.JPG"));                  // upper-case suffix
  // An empty video id skips the file, however many split folders lie further out.
  tree.file("test/q/train/5.jpg");
  inputs.push_back(tree.path("test/q/train//5.jpg"));

  const ih::VideoPartitionResult result = ih::get_video_mscoco_partitions(inputs);
  EXPECT_EQ(result.unique_videos, 7);
  ASSERT_EQ(result.partitions.size(), 1u);
  // TRAIN/Clip1 lands after test/z and before train/clip1, so the split folder matches whatever
  // its case; clip10 precedes clip2 because video ids sort as text while frames sort by number.
  EXPECT_EQ(video_files_of(result.partitions[0]),
            (FrameLists{{test}, {upper}, {f2, f7}, {clip10}, {clip2}, {direct}, {nested}}));
  EXPECT_EQ(result.partitions[0].at("sampleCount"), 8) << "frames, not videos";
}

TEST(GetVideoMscocoPartitions, CountsFramesOfOversizeAndPackedPartitions) {
  TestTree tree;
  std::vector<std::string> inputs = {tree.file("train/small/0.jpg", kMiB)};
  for (int frame = 0; frame < 3; ++frame) {
    inputs.push_back(tree.file("train/big/" + std::to_string(frame) + ".jpg", kGiB));
  }
  inputs.push_back(tree.file("val/small/0.jpg", kMiB));
  inputs.push_back(tree.file("val/small/1.jpg", kMiB));
  LogCapture log;
  const ih::VideoPartitionResult result = ih::get_video_mscoco_partitions(inputs);
  EXPECT_EQ(result.unique_videos, 3);
  // train/big is three 1 GiB frames, so it is oversize and becomes partition 1 with sampleCount 3;
  // train/small and val/small then share partition 2 with 1 + 2 = 3 frames and 3 MB.
  EXPECT_EQ(numbers_of(result.partitions), (Numbers{{1, 3, 3072}, {2, 3, 3}}));
  EXPECT_TRUE(log.contains("Created partition 1 for train/big with 3 frames"));
  EXPECT_TRUE(log.contains("Created final partition 2 with 2 videos"));
  EXPECT_TRUE(log.contains("Created 2 video partitions in total"));
}

}  // namespace
