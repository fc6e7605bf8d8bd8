// The probe of the frame-based importer against the local platform's
// object store: a video, a missing one, a partial answer, a file that is no
// video. Failures go to standard output, never to the log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/json_writer.hpp"
#include "format_readers/framecoco_import/framecoco_import.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace frames = orvane_data_processing::framecoco_import;
namespace fs = std::filesystem;
using odp::Json;

namespace {

std::size_t first_frames_in(const std::string& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("first_frame_")) ++count;
  }
  return count;
}

TEST(GetVideoMetadata, MeasuresTheVideoOrPrintsWhyNot) {
  odp::testing::LocalPlatformFixture platform;
  odp::testing::TempDir dir;
  // The probe writes its frame image into the current folder, so the current folder is moved into
  // the temp dir for the whole test, and the image's folder is checked against it below.
  odp::testing::ScopedCurrentFolder here(dir.path());
  const std::string video =
      platform.put_object("v.mp4", odp::testing::make_test_video(64, 48, 29.97, 3));
  const std::string partial = platform.put_object("p.mp4", "bytes");
  Json faults = Json::object();
  // Makes the store answer the GET of p.mp4 with status 206 instead of serving the stored bytes,
  // so the partial case fails on the status before any decoding is tried.
  faults["GET /objects/p.mp4"] = Json::array({206});
  platform.set_faults(faults);
  const std::string text = platform.put_object("t.mp4", "not a video");
  struct Case {
    std::string url;
    const char* printed;  // nullptr: measured
  };
  const Case cases[] = {
      {video, nullptr},
      {platform.object_url("missing.mp4"), "Error: Failed to download video: 404\n"},
      // Only a 200 answer carries the whole video.
      {partial, "Error: Failed to download video: 206\n"},
      {text, "Error: Failed to open video file\n"}};
  // Every case runs in its own log capture and stdout capture, so a failure message is compared
  // exactly and never leaks into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    odp::testing::LogCapture logs;
    // The count is taken before each call rather than once, because the successful case leaves a
    // frame behind that the later failure cases must not be blamed for.
    const std::size_t frames_before = first_frames_in(dir.path());
    testing::internal::CaptureStdout();
    const std::optional<Json> metadata = frames::get_video_metadata(c.url);
    const std::string printed = testing::internal::GetCapturedStdout();
    // No case may log at error level, not even the failures: their reason goes only to the
    // captured standard output.
    EXPECT_TRUE(logs.messages(spdlog::level::err).empty());
    if (c.printed == nullptr) {
      ASSERT_TRUE(metadata.has_value()) << printed;
      EXPECT_EQ(printed, "");
      // The frame path is random, so it is read back from the result and spliced into the expected
      // dump rather than written out.
      const std::string image = (*metadata)["first_frame_path"];
      // Four keys in this order; the length is not measured.
      EXPECT_EQ(odp::dump_json(*metadata),
                R"({"width": 64, "height": 48, "fps": 30, "first_frame_path": ")" + image + "\"}");
      EXPECT_TRUE(fs::exists(image));
      EXPECT_EQ(fs::path(image).parent_path(), fs::current_path());
      // The name must be "first_frame_", then exactly 32 lowercase hex digits, then ".jpg".
      EXPECT_TRUE(std::regex_match(fs::path(image).filename().string(),
                                   std::regex("first_frame_[0-9a-f]{32}\\.jpg")));
      EXPECT_EQ(first_frames_in(dir.path()), frames_before + 1);
    } else {
      EXPECT_FALSE(metadata.has_value());
      EXPECT_EQ(printed, c.printed);
      EXPECT_EQ(first_frames_in(dir.path()), frames_before);
    }
  }
}

}  // namespace
