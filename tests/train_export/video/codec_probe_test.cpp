/*
 * Tests the codec probe that chooses video writer parameters. It makes odd frame sizes even,
 * replaces degenerate sizes or rates with 640x480 and 30 fps while logging a warning, and picks
 * the first codec whose test writer opens in the probe folder. The fixture points the probe folder
 * at a fresh temp dir and resets it afterwards, so later tests fall back to the default lookup.
 * The last test checks that lookup: the ORVANE_CODEC_PROBE_DIR variable if set, otherwise the
 * executable's folder.
 */
#include "train_export/video/codec_probe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <opencv2/videoio.hpp>

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace te = odp::train_export;
using odp::testing::LogCapture;

namespace {

class CodecProbeTest : public ::testing::Test {
 protected:
  // Probe files go into this test's own temp folder, so their leftovers can be checked.
  void SetUp() override { te::set_codec_probe_dir(folder_.path()); }
  void TearDown() override { te::set_codec_probe_dir(std::nullopt); }
  odp::testing::TempDir folder_;
};

struct SizeRateCase {
  int width;
  int height;
  double fps;
  cv::Size expected_size;
  double expected_fps;
  bool size_warning;
  bool fps_warning;
};

TEST_F(CodecProbeTest, MakesSizeEvenAndReplacesDegenerateSizeAndRate) {
  // Odd sides are rounded up, so 641x481 becomes 642x482. A side of 1 or 0 falls back to 640x480
  // with a warning, while 2x2 is kept. A rate of 0 or below becomes 30 with a warning, and
  // fractional rates such as 29.97 are kept.
  const SizeRateCase cases[] = {
      {1, 720, 30.0, {640, 480}, 30.0, true, false},
      {2, 2, 30.0, {2, 2}, 30.0, false, false},
      {641, 481, 30.0, {642, 482}, 30.0, false, false},
      {640, 481, 30.0, {640, 482}, 30.0, false, false},
      {641, 479, 30.0, {642, 480}, 30.0, false, false},
      {1280, 0, 30.0, {640, 480}, 30.0, true, false},
      {320, 240, 0.0, {320, 240}, 30.0, false, true},
      {320, 240, -5.0, {320, 240}, 30.0, false, true},
      {320, 240, 29.97, {320, 240}, 29.97, false, false},
      {320, 240, 25, {320, 240}, 25.0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " @ " << c.fps);
    // A fresh capture per case keeps the warning counts from adding up across cases.
    LogCapture logs;
    const te::VideoWriterParams params = te::get_optimal_video_params(c.width, c.height, c.fps);
    EXPECT_EQ(params.frame_size, c.expected_size);
    EXPECT_DOUBLE_EQ(params.fps, c.expected_fps);
    EXPECT_NE(params.fourcc, 0);
    EXPECT_EQ(
        logs.count(spdlog::level::warn, "Invalid dimensions detected, using defaults: 640x480"),
        c.size_warning ? 1u : 0u);
    EXPECT_EQ(logs.count(spdlog::level::warn, "Invalid FPS detected, using default: 30.0"),
              c.fps_warning ? 1u : 0u);
  }
}

TEST_F(CodecProbeTest, RateThatIsNotANumberPassesUnchanged) {
  LogCapture logs;
  const auto params =
      te::get_optimal_video_params(64, 48, std::numeric_limits<double>::quiet_NaN());
  // NaN is kept as the rate and logs no warning.
  EXPECT_TRUE(std::isnan(params.fps));
  EXPECT_FALSE(logs.contains("Invalid FPS"));
}

TEST_F(CodecProbeTest, TakesMp4vFirstAndLeavesNoTestFile) {
  LogCapture logs;
  const auto params = te::get_optimal_video_params(64, 48, 30.0);
  EXPECT_EQ(params.fourcc, cv::VideoWriter::fourcc('m', 'p', '4', 'v'));
  EXPECT_EQ(logs.messages(spdlog::level::info),
            std::vector<std::string>{"Successfully initialized mp4v codec"});
  EXPECT_FALSE(logs.contains("XVID"));
  // The test file written while probing is removed after the probe succeeds.
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

TEST_F(CodecProbeTest, FallsBackToUntestedMp4vWhenNoCodecOpens) {
  // A folder that does not exist makes every test writer fail to open, so each codec is tried in
  // order: mp4v, XVID, MJPG, avc1 and H264.
  te::set_codec_probe_dir(folder_.file("missing/folder"));
  LogCapture logs;
  const auto params = te::get_optimal_video_params(64, 48, 30.0);
  EXPECT_EQ(params.fourcc, cv::VideoWriter::fourcc('m', 'p', '4', 'v'));
  EXPECT_EQ(logs.messages(spdlog::level::debug),
            (std::vector<std::string>{
                "Could not initialize mp4v codec", "Could not initialize XVID codec",
                "Could not initialize MJPG codec", "Could not initialize avc1 codec",
                "Could not initialize H264 codec"}));
  EXPECT_EQ(logs.messages(spdlog::level::warn),
            std::vector<std::string>{"All codec tests failed, using mp4v without validation"});
}

TEST(CodecProbeDir, SettingOverridesTheExecutableFolder) {
  te::set_codec_probe_dir(std::nullopt);
  ::unsetenv("ORVANE_CODEC_PROBE_DIR");
  // With no override and the variable unset, the probe dir is the folder holding the executable,
  // read from /proc/self/exe.
  EXPECT_EQ(te::codec_probe_dir(),
            std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
  ::setenv("ORVANE_CODEC_PROBE_DIR", "/tmp/probe-here", 1);
  EXPECT_EQ(te::codec_probe_dir(), "/tmp/probe-here");
  ::unsetenv("ORVANE_CODEC_PROBE_DIR");
}

}  // namespace
