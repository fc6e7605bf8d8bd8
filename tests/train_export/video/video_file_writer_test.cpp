/*
 * Tests create_video_file, which writes numbered frame files, or a FrameArrivals holding decoded
 * pictures, into a video. The video is first created in a temporary folder and then moved to its
 * destination. Frames are flat grey JPEGs whose level marks their number, so
 * frame_numbers_in_video can read back which frame filled each slot. The tests cover numeric
 * ordering, repeating the previous good frame for listed frames that are missing or unreadable,
 * keeping an existing video, frame size and rate, a failed move, and the memory budget for held
 * pictures.
 */
#include "train_export/video/video_file_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "train_export/video/codec_probe.hpp"
#include "video_test_media.hpp"

namespace odp = orvane_data_processing;
namespace te = odp::train_export;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::flat_jpeg;
using odp::testing::frame_numbers_in_video;
using odp::testing::LogCapture;
using odp::testing::write_file;

namespace {

class VideoFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The codec probe folder is set before each test and cleared in TearDown, so the setting does
    // not keep pointing into dir_ after it is gone.
    te::set_codec_probe_dir(dir_.file("probe"));
    fs::create_directories(dir_.file("probe"));
    fs::create_directories(dir_.file("videos"));
    // The temporary folder must exist, since the video is written there before the move.
    fs::create_directories(temp_dir());
  }
  void TearDown() override { te::set_codec_probe_dir(std::nullopt); }

  std::string temp_dir() const { return dir_.file("temp"); }
  std::string video_path() const { return dir_.file("videos/clip.mp4"); }

  // A frame file whose grey level marks `frame_num`.
  std::pair<std::int64_t, std::string> frame(int frame_num, int width = 32, int height = 24) {
    // Files are named by number under temp/, so a second call for the same frame number overwrites
    // that frame's file.
    const std::string path = dir_.file("temp/" + std::to_string(frame_num) + ".jpg");
    write_file(path, flat_jpeg(width, height, odp::testing::level_of_frame(frame_num)));
    return {frame_num, path};
  }

  odp::testing::TempDir dir_;
};

// Given as 10, 2, 1, the frames come out 1, 2, 10. That is numeric order; text order would put 10
// before 2. The temporary copy is gone after the move.
TEST_F(VideoFileWriterTest, WritesFramesInAscendingNumericOrder) {
  LogCapture logs;
  const te::FrameFiles frames{frame(10), frame(2), frame(1)};
  ASSERT_TRUE(te::create_video_file(frames, video_path(), temp_dir(), Json::object()));
  EXPECT_EQ(frame_numbers_in_video(video_path()), (std::vector<int>{1, 2, 10}));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Successfully wrote 3 frames to video"));
  EXPECT_TRUE(logs.contains(spdlog::level::info,
                            "Successfully created video with 3 frames at: " + video_path()));
  EXPECT_FALSE(fs::exists(temp_dir() + "/clip.mp4"));
}

// The full list runs 0 to 6. Frames 2 and 4 were never delivered, 3 has no file and 5 does not
// decode. Each of those four slots repeats frame 1, the last good one, giving 0, 1, 1, 1, 1, 1, 6
// and four repeat warnings. The reported 12 bytes is the length of the text written over frame 5.
TEST_F(VideoFileWriterTest, UnusableFramesRepeatThePreviousFrameSoIndicesHold) {
  LogCapture logs;
  te::FrameFiles frames{frame(0), frame(1), frame(3), frame(5), frame(6)};
  fs::remove(frames[2].second);                  // 3: vanished
  write_file(frames[3].second, "not an image");  // 5: does not decode
  // 2 and 4 were listed by the item but never downloaded.
  ASSERT_TRUE(te::create_video_file(frames, video_path(), temp_dir(), Json::object(),
                                    {0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(frame_numbers_in_video(video_path()), (std::vector<int>{0, 1, 1, 1, 1, 1, 6}));
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Frame file not found: " + frames[2].second));
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Could not read frame 5 at path: " +
                                                     frames[3].second + " (size: 12 bytes)"));
  EXPECT_EQ(logs.count(spdlog::level::warn, "Repeating the previous frame in place of frame"), 4u);
}

// Slots before the first good frame have no previous frame, so frames 0 and 1 take frame 2.
TEST_F(VideoFileWriterTest, MissingLeadingFramesTakeTheFirstGoodFrame) {
  const te::FrameFiles frames{frame(2), frame(3)};
  ASSERT_TRUE(
      te::create_video_file(frames, video_path(), temp_dir(), Json::object(), {0, 1, 2, 3}));
  EXPECT_EQ(frame_numbers_in_video(video_path()), (std::vector<int>{2, 2, 2, 3}));
}

// An existing destination short-circuits everything: the nonexistent frame path is never checked,
// only one info line is logged, and the file content is unchanged.
TEST_F(VideoFileWriterTest, ExistingVideoIsKeptWithoutReadingFrames) {
  write_file(video_path(), "user's video");
  LogCapture logs;
  EXPECT_TRUE(
      te::create_video_file({{1, "/nonexistent.jpg"}}, video_path(), temp_dir(), Json::object()));
  EXPECT_EQ(logs.lines(), std::vector<std::string>{"info: Video already exists at: " +
                                                   video_path() + ", skipping creation"});
  EXPECT_EQ(odp::testing::read_file(video_path()), "user's video");
}

// An empty list and a list holding only undecodable or missing frames fail alike. Neither leaves a
// temporary video nor a final one.
TEST_F(VideoFileWriterTest, NoDecodableFrameFailsBeforeAnyFile) {
  write_file(dir_.file("temp/bad.jpg"), "<html>");
  for (const te::FrameFiles& frames :
       {te::FrameFiles{}, te::FrameFiles{{1, dir_.file("temp/bad.jpg")}, {2, "/nowhere.jpg"}}}) {
    LogCapture logs;
    EXPECT_FALSE(te::create_video_file(frames, video_path(), temp_dir(), Json::object()));
    EXPECT_TRUE(logs.contains(spdlog::level::err, "Could not read any valid frames"));
    EXPECT_FALSE(fs::exists(temp_dir() + "/clip.mp4"));
    EXPECT_FALSE(fs::exists(video_path()));
  }
}

// A 1x40 first frame counts as invalid and falls back to 640x480 with a warning. A 33x25 first
// frame is raised to the even size 34x26. The second frame, 32x24, is still written in both cases.
TEST_F(VideoFileWriterTest, FrameSizeComesFromTheFirstDecodableFrameAndIsMadeUsable) {
  struct Case {
    int width, height;
    std::pair<int, int> expected;
    bool default_warning;
  };
  for (const Case& c : {Case{1, 40, {640, 480}, true}, Case{33, 25, {34, 26}, false}}) {
    SCOPED_TRACE(c.width);
    fs::remove(video_path());
    LogCapture logs;
    const te::FrameFiles frames{frame(0, c.width, c.height), frame(1, 32, 24)};
    ASSERT_TRUE(te::create_video_file(frames, video_path(), temp_dir(), Json::object()));
    EXPECT_EQ(odp::testing::video_frame_size(video_path()), c.expected);
    EXPECT_EQ(frame_numbers_in_video(video_path()).size(), 2u);
    EXPECT_EQ(logs.contains(spdlog::level::warn, "Invalid dimensions detected, using defaults"),
              c.default_warning);
  }
}

// Missing fps and 0 default to 30 without a warning. Numeric text is parsed after trimming spaces.
// Non-numeric text and null default to 30 with a warning. The log shows whole rates with one
// decimal and keeps 29.97 as given.
TEST_F(VideoFileWriterTest, RateComesFromTheItemsFps) {
  struct Case {
    Json item;
    std::string shown;
    bool warning;
  };
  const Case cases[] = {
      {Json::object(), "fps=30.0)", false},    {{{"fps", "25"}}, "fps=25.0)", false},
      {{{"fps", 29.97}}, "fps=29.97)", false}, {{{"fps", "abc"}}, "fps=30.0)", true},
      {{{"fps", nullptr}}, "fps=30.0)", true}, {{{"fps", 0}}, "fps=30.0)", false},
      {{{"fps", " 12 "}}, "fps=12.0)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.dump());
    // Each case removes the previous video; otherwise the existing-video shortcut would skip the
    // writing under test.
    fs::remove(video_path());
    LogCapture logs;
    ASSERT_TRUE(te::create_video_file({frame(0)}, video_path(), temp_dir(), c.item));
    EXPECT_TRUE(logs.contains(spdlog::level::info, "Creating video: " + video_path() +
                                                       " (width=32, height=24, " + c.shown));
    EXPECT_EQ(logs.contains(spdlog::level::warn, "Invalid or missing fps, defaulting to 30.0"),
              c.warning);
  }
}

// The folder gone does not exist, so the move fails. The call returns false and leaves the
// temporary video in place.
TEST_F(VideoFileWriterTest, FailedMoveKeepsTheTemporaryFile) {
  const std::string video = dir_.file("gone/clip.mp4");
  LogCapture logs;
  EXPECT_FALSE(te::create_video_file({frame(0)}, video, temp_dir(), Json::object()));
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Failed to move video from " + temp_dir() +
                                                    "/clip.mp4 to " + video + ": "));
  EXPECT_TRUE(fs::exists(temp_dir() + "/clip.mp4"));
}

}  // namespace

namespace {

// Builds a flat grey picture in memory, to deliver as a held picture rather than as a file.
cv::Mat grey_picture(int width, int height, int level) {
  return cv::Mat(height, width, CV_8UC3, cv::Scalar(level, level, level));
}

}  // namespace

// The picture the download check decoded is the one encoded: the file is not
// read again (here the file on disk says another frame).
TEST_F(VideoFileWriterTest, HeldPictureIsEncodedInPlaceOfTheFile) {
  const auto [zero, zero_path] = frame(0);
  const auto [one, one_path] = frame(1);
  // Frame 0 is delivered without a picture, so it is read from its file.
  te::FrameArrivals arrivals({0, 1});
  arrivals.deliver(0, zero_path);
  arrivals.deliver(1, one_path, grey_picture(32, 24, odp::testing::level_of_frame(2)));
  ASSERT_TRUE(te::create_video_file(arrivals, video_path(), temp_dir(), Json::object()));
  EXPECT_EQ(frame_numbers_in_video(video_path()), (std::vector<int>{0, 2}));
}

// Held pictures stay within the budget, the lowest frame numbers first; each
// is handed over once, and a failed frame holds none.
TEST(FrameArrivalsHeldPictures, BudgetKeepsTheEarliestFrames) {
  // Each picture takes a little over a third of the budget: two fit.
  const int rows = static_cast<int>(te::FrameArrivals::kHeldImageBytes / 3 / 1024) + 1;
  // Each picture is rows by 1024 single-byte pixels, so it takes rows * 1024 bytes, just over a
  // third of kHeldImageBytes.
  const auto picture = [&] { return cv::Mat(rows, 1024, CV_8UC1, cv::Scalar(7)); };
  te::FrameArrivals arrivals({0, 1, 2, 5, 8, 9});
  // After these two deliveries, frames 5 and 8 are held and fill the budget.
  arrivals.deliver(5, "5.jpg", picture());
  arrivals.deliver(8, "8.jpg", picture());
  arrivals.deliver(2, "2.jpg", picture());  // lets go of 8
  arrivals.deliver(9, "9.jpg", picture());  // no room: later than every held frame
  // A delivery with no path marks the frame as failed, so its picture is not held.
  arrivals.deliver(1, std::nullopt, picture());
  // A picture larger than the whole budget is not held and evicts nothing.
  const int too_many_rows = static_cast<int>(te::FrameArrivals::kHeldImageBytes / 1024) + 1;
  arrivals.deliver(0, "0.jpg", cv::Mat(too_many_rows, 1024, CV_8UC1, cv::Scalar(7)));
  // take_image hands a picture over once; the second call for frame 2 finds nothing.
  EXPECT_FALSE(arrivals.take_image(2).empty());
  EXPECT_TRUE(arrivals.take_image(2).empty());
  EXPECT_FALSE(arrivals.take_image(5).empty());
  // Frame 0 was too large, 1 failed, 8 was let go and 9 found no room, so none of them holds a
  // picture.
  for (const std::int64_t frame_num : {0, 1, 8, 9}) {
    EXPECT_TRUE(arrivals.take_image(frame_num).empty()) << frame_num;
  }
}
