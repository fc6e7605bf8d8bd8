// The probe of the frame-based importer against the local platform's
// object store: a video, a missing one, a file that is no video.

#include <gtest/gtest.h>

#include <filesystem>

#include "format_readers/framecoco_import/framecoco_import.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_video_files.hpp"

namespace odp = orvane_data_processing;
namespace frames = orvane_data_processing::framecoco_import;
using odp::Json;

namespace {

TEST(GetVideoMetadata, MeasuresTheVideoOrPrintsWhyNot) {
  odp::testing::LocalPlatformFixture platform;
  odp::testing::TempDir dir;
  odp::testing::ScopedCurrentFolder here(dir.path());
  odp::testing::write_test_video(dir.file("v.avi"), 64, 48, 29.97, 3);
  const std::string video =
      platform.put_object("v.avi", odp::testing::read_file(dir.file("v.avi")));
  const std::string text = platform.put_object("t.mp4", "not a video");
  struct Case {
    std::string url;
    const char* printed;  // nullptr: measured
  };
  const Case cases[] = {
      {video, nullptr},
      {platform.object_url("missing.mp4"), "Error: Failed to download video: 404\n"},
      {text, "Error: Failed to open video file\n"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const std::optional<Json> metadata = frames::get_video_metadata(c.url);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (c.printed == nullptr) {
      ASSERT_TRUE(metadata.has_value()) << printed;
      EXPECT_EQ((*metadata)["width"], 64);
      EXPECT_EQ((*metadata)["height"], 48);
      EXPECT_EQ((*metadata)["fps"], 30);
      const std::string image = (*metadata)["first_frame_path"];
      EXPECT_TRUE(std::filesystem::exists(image));
      EXPECT_EQ(std::filesystem::path(image).parent_path(), std::filesystem::current_path());
      EXPECT_EQ(std::filesystem::path(image).filename().string().size(), 12 + 32 + 4u);
    } else {
      EXPECT_FALSE(metadata.has_value());
      EXPECT_EQ(printed, c.printed);
    }
  }
}

}  // namespace
