// The video probe: a video fetched by its address, measured, its first frame
// kept; every failure reported once and no temporary file left behind.

#include "format_readers/common/video_probe.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "core/json_writer.hpp"
#include "support/log_capture.hpp"
#include "support/raw_http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace fr = orvane_data_processing::format_readers;
namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::testing::LogCapture;
using odp::testing::RawConnection;

namespace {

// Writes a full HTTP/1.1 response by hand, with Content-Length equal to the body size. The reason
// phrase is a fixed placeholder.
bool send_answer(RawConnection& connection, int status, const std::string& body) {
  return connection.send("HTTP/1.1 " + std::to_string(status) +
                         " X\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body);
}

// Names of the entries directly in a folder, used to see what a probe left behind.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Serves test videos by path; the temporary folder of the probe is a
// folder of the test's own, so what it leaves there can be seen.
class VideoProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_tmpdir_ =
        std::getenv("TMPDIR") ? std::optional(std::string(std::getenv("TMPDIR"))) : std::nullopt;
    fs::create_directories(temp_.file("tmp"));
    fs::create_directories(temp_.file("job"));
    ::setenv("TMPDIR", temp_.file("tmp").c_str(), 1);
    options_.first_frame_folder = temp_.file("job");
  }
  // Puts TMPDIR back as it was before SetUp, or removes it when it was unset, so later tests see
  // the caller's setting.
  void TearDown() override {
    if (previous_tmpdir_) {
      ::setenv("TMPDIR", previous_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  // Each address carries a signature query; the server matches only the part before '?'.
  std::string url(const std::string& path) const { return server_.url(path + "?X-Signature=abc"); }
  std::vector<std::string> temporary_files() const { return names_in(temp_.file("tmp")); }
  std::vector<std::string> first_frames() const { return names_in(temp_.file("job")); }

  // 250 frames at 25 fps make exactly 10.0 seconds, and 300 frames at 29.97 fps make about 10.01
  // seconds. The 206 answer checks that a partial response counts as a failed download.
  std::map<std::string, std::pair<int, std::string>> answers_{
      {"/ten-seconds.mp4", {200, odp::testing::make_test_video(64, 48, 25.0, 250)}},
      {"/ntsc.mp4", {200, odp::testing::make_test_video(32, 24, 29.97, 300)}},
      {"/missing.mp4", {404, "not here"}},
      {"/partial.mp4", {206, "some bytes"}},
      {"/text.mp4", {200, "this is not a video at all"}},
  };
  odp::testing::RawHttpServer server_{[this](RawConnection& connection) {
    const std::string target = connection.target();
    const auto found = answers_.find(target.substr(0, target.find('?')));
    // Paths not in answers_ get status 500 with an empty body.
    if (found == answers_.end()) return send_answer(connection, 500, "");
    return send_answer(connection, found->second.first, found->second.second);
  }};
  odp::testing::TempDir temp_;
  std::optional<std::string> previous_tmpdir_;
  fr::VideoProbeOptions options_;
};

// The first frame goes into first_frame_folder under an absolute path, named first_frame_ plus 32
// hex digits and ".jpg". The image has the video's size, and the downloaded video is gone from the
// temporary folder afterwards.
TEST_F(VideoProbeTest, MeasuresAVideoAndKeepsItsFirstFrame) {
  options_.measure_duration = true;
  const std::optional<fr::VideoMetadata> metadata =
      fr::probe_video(url("/ten-seconds.mp4"), options_);
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->width, 64);
  EXPECT_EQ(metadata->height, 48);
  EXPECT_EQ(metadata->fps, 25);
  EXPECT_EQ(odp::dump_json(metadata->duration), "[0, 10.0]");

  const fs::path first_frame(metadata->first_frame_path);
  EXPECT_TRUE(first_frame.is_absolute());
  EXPECT_EQ(first_frame.parent_path(), fs::path(temp_.file("job")));
  EXPECT_TRUE(std::regex_match(first_frame.filename().string(),
                               std::regex("first_frame_[0-9a-f]{32}\\.jpg")));
  const cv::Mat image = cv::imread(metadata->first_frame_path);
  EXPECT_EQ(image.cols, 64);
  EXPECT_EQ(image.rows, 48);
  EXPECT_TRUE(temporary_files().empty());

  EXPECT_EQ(odp::dump_json(metadata->to_json()),
            R"({"width": 64, "height": 48, "fps": 25, "duration": [0, 10.0], )"
            R"("first_frame_path": ")" +
                metadata->first_frame_path + R"("})");
}

// 300 / 29.97 is about 10.01 seconds. The reported rate of 29.97 becomes 30 in fps.
TEST_F(VideoProbeTest, RoundsTheRateHalfUpAndTheLengthToHundredths) {
  options_.measure_duration = true;
  const auto metadata = fr::probe_video(url("/ntsc.mp4"), options_);
  ASSERT_TRUE(metadata);
  EXPECT_NEAR(metadata->reported_fps, 29.97, 0.001);
  EXPECT_EQ(metadata->fps, 30);
  EXPECT_EQ(odp::dump_json(metadata->duration), "[0, 10.01]");

  // Without the length the record has no "duration"; two probes of one
  // address keep two images.
  options_.measure_duration = false;
  const auto again = fr::probe_video(url("/ntsc.mp4"), options_);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->duration.is_null());
  EXPECT_FALSE(again->to_json().contains("duration"));
  EXPECT_NE(again->first_frame_path, metadata->first_frame_path);
  EXPECT_EQ(first_frames().size(), 2u);
  EXPECT_TRUE(temporary_files().empty());
}

// The jthreads join when the inner block ends, before the results are read. Four probes of one
// address must yield four distinct first-frame paths and leave no download behind.
TEST_F(VideoProbeTest, ProbesOnSeveralThreadsKeepTheirOwnFiles) {
  std::vector<std::optional<fr::VideoMetadata>> results(4);
  {
    std::vector<std::jthread> threads;
    for (auto& result : results) {
      threads.emplace_back([&] { result = fr::probe_video(url("/ten-seconds.mp4"), options_); });
    }
  }
  std::set<std::string> paths;
  for (const auto& result : results) {
    ASSERT_TRUE(result);
    EXPECT_EQ(result->fps, 25);
    paths.insert(result->first_frame_path);
  }
  EXPECT_EQ(paths.size(), results.size());
  EXPECT_TRUE(temporary_files().empty());
}

// Every failure returns nothing and logs exactly one error line. The cases are a 404 status, a 206
// status, a body that is no video, and a first_frame_folder that does not exist. Neither the
// temporary folder nor the job folder may keep a file afterwards.
TEST_F(VideoProbeTest, FailuresYieldNothingAndLeaveNoFileBehind) {
  struct Case {
    std::string path;
    std::string first_frame_folder;
    std::string report;
  };
  const std::vector<Case> cases{
      {"/missing.mp4", "", "Error: Failed to download video: 404"},
      {"/partial.mp4", "", "Error: Failed to download video: 206"},
      {"/text.mp4", "", "Error: Failed to open video file"},
      {"/ten-seconds.mp4", temp_.file("job/not-a-folder"), "Error: Failed to write first frame"},
  };
  for (const Case& c : cases) {
    LogCapture logs;
    fr::VideoProbeOptions options = options_;
    // An empty folder in a case keeps the fixture's folder.
    if (!c.first_frame_folder.empty()) options.first_frame_folder = c.first_frame_folder;
    EXPECT_FALSE(fr::probe_video(url(c.path), options)) << c.path;
    EXPECT_THAT(logs.messages(spdlog::level::err), testing::ElementsAre(c.report)) << c.path;
    EXPECT_TRUE(temporary_files().empty()) << c.path;
    EXPECT_TRUE(first_frames().empty()) << c.path;
  }
}

// With log_progress set there are three info lines. The first shows the address without its query,
// and the last gives fps as 25.0. With the standard_output report a failure is printed to stdout
// with a trailing newline, and nothing reaches the error log.
TEST_F(VideoProbeTest, VariantsChooseTheirLogLinesAndTheirReport) {
  {
    LogCapture logs;
    fr::VideoProbeOptions logged = options_;
    logged.log_progress = true;
    const auto metadata = fr::probe_video(url("/ten-seconds.mp4"), logged);
    ASSERT_TRUE(metadata);
    const std::vector<std::string> info = logs.messages(spdlog::level::info);
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0], "attempting to extarct information from the presigned url " +
                           server_.url("/ten-seconds.mp4"));
    EXPECT_THAT(info[1], testing::StartsWith("Saving first frame to first_frame_"));
    EXPECT_EQ(info[2],
              "hieght extracted from presigned url is 48, width is 64, fps is 25.0, first frame "
              "path is " +
                  metadata->first_frame_path);
  }
  LogCapture logs;
  fr::VideoProbeOptions printed = options_;
  printed.failure_report = fr::ProbeFailureReport::standard_output;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(fr::probe_video(url("/missing.mp4"), printed));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Failed to download video: 404\n");
  EXPECT_TRUE(logs.messages(spdlog::level::err).empty());
}

}  // namespace
