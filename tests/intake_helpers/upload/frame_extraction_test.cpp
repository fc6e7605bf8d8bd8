// Frame extraction from small videos written by the test.

#include "intake_helpers/upload/frame_extraction.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>

#include "core/errors.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace ih = odp::intake_helpers;
namespace fs = std::filesystem;
using odp::testing::TempDir;
using odp::testing::write_file;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// 64 x 48 MPEG-4 clips, every frame different.
void write_video(const std::string& path, int frames, double fps) {
  // Arguments after the path are width 64, height 48, fps, then frame count.
  odp::testing::write_test_video(path, 64, 48, fps, frames);
}

// Captures standard output around one extraction call and returns it.
std::string run_capturing_stdout(const std::vector<std::string>& paths) {
  ::testing::internal::CaptureStdout();
  try {
    ih::extract_frames_from_videos(paths);
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    throw;
  }
  return ::testing::internal::GetCapturedStdout();
}

std::size_t files_in(const std::string& folder) {
  // A missing folder counts as zero files instead of making directory_iterator throw.
  if (!fs::is_directory(folder)) return 0;
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ExtractFramesFromVideos, ReplacesListedVideosByTheirFrames) {
  TempDir dir;
  const std::string clip = dir.file("train/clip.mp4");
  const std::string broken = dir.file("train/broken.mp4");
  const std::string unlisted = dir.file("train/unlisted.mp4");
  const std::string upper = dir.file("train/upper.MP4");
  const std::string both = dir.file("train/val/both.mp4");
  // Twelve frames at 10 fps, matching the annotation, so no FPS note is expected for it.
  write_video(clip, 12, 10.0);
  write_video(both, 3, 10.0);
  write_video(upper, 3, 10.0);
  // Plain text, so the video cannot be opened and reports 0.0 fps.
  write_file(broken, "not a video at all");
  write_file(unlisted, "left alone");
  write_file(dir.file("annotations/train.json"), R"({"videos": [
      {"id": 1, "file_name": "clip.mp4", "frames": 12, "fps": 10},
      {"id": 2, "file_name": "broken.mp4", "frames": 30, "fps": 25.0},
      {"id": 3, "file_name": "both.mp4", "frames": 3, "fps": 10},
      {"id": 4, "file_name": "upper.MP4", "frames": 3, "fps": 10}]})");
  // This name contains "val", so it serves as the val JSON and lists both.mp4 a second time.
  write_file(dir.file("annotations/eval.json"), R"({"videos": [
      {"id": 3, "file_name": "both.mp4", "frames": 3, "fps": 10}]})");

  const std::string out =
      run_capturing_stdout({dir.file("annotations/train.json"), dir.file("annotations/eval.json"),
                            clip, broken, unlisted, upper, both});

  EXPECT_FALSE(fs::exists(clip));
  EXPECT_EQ(files_in(dir.file("train/clip")), 12u);
  // Frames are named with six digits from 000000 and written at the clip's full width.
  const cv::Mat first = cv::imread(dir.file("train/clip/000000.jpg"));
  EXPECT_EQ(first.cols, 64);
  EXPECT_TRUE(fs::exists(dir.file("train/clip/000011.jpg")));
  EXPECT_THAT(out, HasSubstr("Extracted 12 frames for clip.mp4 (expected: 12)\n"));
  EXPECT_THAT(out, Not(HasSubstr("FPS mismatch for clip.mp4")));

  // Unreadable: reported and kept.
  EXPECT_TRUE(fs::exists(broken));
  EXPECT_EQ(files_in(dir.file("train/broken")), 0u);
  // The annotation's 25.0 fps is compared with 0.0 read from the unreadable file, and the result
  // is printed as a note.
  EXPECT_THAT(out, HasSubstr("Note: FPS mismatch for broken.mp4: Annotation FPS = 25.0, "
                             "Actual FPS = 0.0\n"));
  // The count warning follows directly after the count line.
  EXPECT_THAT(out, HasSubstr("Extracted 0 frames for broken.mp4 (expected: 30)\n"
                             "WARNING: Extracted frame count differs significantly from "
                             "expected for broken.mp4\n"));

  // Under two split folders: extracted by the first split that lists it, once.
  EXPECT_FALSE(fs::exists(both));
  EXPECT_EQ(files_in(dir.file("train/val/both")), 3u);
  // The val pass finds both.mp4 already extracted and does not report it again with 0 frames.
  EXPECT_THAT(out, Not(HasSubstr("Extracted 0 frames for both.mp4")));

  EXPECT_TRUE(fs::exists(unlisted));
  EXPECT_THAT(out, HasSubstr("Warning: unlisted.mp4 not found in train annotation JSON.\n"));
  // upper.MP4 is listed and present, yet it is neither extracted nor removed.
  EXPECT_TRUE(fs::exists(upper));
  EXPECT_FALSE(fs::exists(dir.file("train/upper")));
  // No given JSON name contains "test", so that split is skipped.
  EXPECT_THAT(out, HasSubstr("Skipping test: no JSON found.\n"));
}

TEST(ExtractFramesFromVideos, KeepsTheVideoWhenAFrameCannotBeWritten) {
  TempDir dir;
  const std::string clip = dir.file("val/clip.mp4");
  write_video(clip, 5, 10.0);
  // A folder where the third frame's file belongs makes its write fail.
  fs::create_directories(dir.file("val/clip/000002.jpg"));
  write_file(dir.file("val.json"),
             R"({"videos": [{"id": 1, "file_name": "clip.mp4", "frames": 5, "fps": 10}]})");
  // Two frames are written before the write into the folder at 000002.jpg fails.
  const std::string out = run_capturing_stdout({dir.file("val.json"), clip});
  EXPECT_TRUE(fs::exists(clip));
  EXPECT_THAT(out, HasSubstr("Extracted 2 frames for clip.mp4 (expected: 5)\n"));
  // Stopping early leaves the source video in place.
  EXPECT_THAT(out, HasSubstr("clip.mp4 kept"));
}

TEST(ExtractFramesFromVideos, KeepsACutVideo) {
  TempDir dir;
  // Cut short: 37 frames are left of the 120 its annotation counts.
  const std::string short_clip = dir.file("train/short.mp4");
  write_video(short_clip, 37, 10.0);
  // Cut in the middle of its bytes: nothing of it can be read.
  const std::string cut = dir.file("train/cut.mp4");
  write_video(cut, 120, 10.0);
  // Keeping one third of the bytes cuts the file in the middle.
  fs::resize_file(cut, fs::file_size(cut) / 3);
  write_file(dir.file("train.json"), R"({"videos": [
      {"id": 1, "file_name": "short.mp4", "frames": 120, "fps": 10},
      {"id": 2, "file_name": "cut.mp4", "frames": 120, "fps": 10}]})");
  const std::string out = run_capturing_stdout({dir.file("train.json"), short_clip, cut});
  EXPECT_TRUE(fs::exists(short_clip));
  EXPECT_TRUE(fs::exists(cut));
  // The 37 readable frames are still written out, and the video is kept because the count falls
  // far short of 120.
  EXPECT_EQ(files_in(dir.file("train/short")), 37u);
  EXPECT_THAT(out, HasSubstr("Extracted 37 frames for short.mp4 (expected: 120)\n"
                             "WARNING: Extracted frame count differs significantly from "
                             "expected for short.mp4\n"));
  EXPECT_THAT(out, HasSubstr("short.mp4 kept"));
  EXPECT_THAT(out, HasSubstr("cut.mp4 kept"));
}

TEST(ExtractFramesFromVideos, SplitSelectionByJsonName) {
  TempDir dir;
  // "latest" holds "test"; later JSONs replace earlier ones for the same split.
  write_file(dir.file("latest.json"), R"({"videos": []})");
  // This content would fail to parse, so the clean output shows that second_train.json replaced it
  // before it was read.
  write_file(dir.file("first_train.json"), "not read");
  write_file(dir.file("second_train.json"), R"({})");
  // An upper-case name does not select val, so the output reports val as skipped.
  write_file(dir.file("VAL.JSON"), R"({})");
  const std::string out =
      run_capturing_stdout({dir.file("latest.json"), dir.file("first_train.json"),
                            dir.file("second_train.json"), dir.file("VAL.JSON")});
  // The whole output is this one line: JSONs with no videos, or no "videos" key, print nothing.
  EXPECT_EQ(out, "Skipping val: no JSON found.\n");
  // With no paths at all, the splits are reported in the order train, val, test.
  EXPECT_EQ(run_capturing_stdout({}),
            "Skipping train: no JSON found.\nSkipping val: no JSON found.\n"
            "Skipping test: no JSON found.\n");
}

TEST(ExtractFramesFromVideos, BadAnnotationFilesEndTheCall) {
  TempDir dir;
  write_video(dir.file("train/clip.mp4"), 2, 10.0);
  const std::pair<const char*, const char*> cases[] = {
      {"[1, 2]", "a top level that is no object"},
      {R"({"videos": [{"id": 1}]})", "an entry without file_name"},
      {R"({"videos": [{"file_name": "clip.mp4", "frames": 2, "fps": 10}]})", "no id"},
      {R"({"videos": [{"id": 1, "file_name": "clip.mp4", "frames": "2", "fps": 10}]})",
       "frames as text"},
      {"{", "invalid JSON"},
  };
  for (const auto& [json, why] : cases) {
    write_file(dir.file("train.json"), json);
    // Each malformed annotation file makes the whole call throw, including wrong types such as
    // frames given as text.
    EXPECT_ANY_THROW(run_capturing_stdout({dir.file("train.json"), dir.file("train/clip.mp4")}))
        << why;
    // The throw comes before the video is touched.
    EXPECT_TRUE(fs::exists(dir.file("train/clip.mp4"))) << why;
  }
}

}  // namespace
