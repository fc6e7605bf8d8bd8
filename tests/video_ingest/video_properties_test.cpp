// The measurement stage on small OpenCV videos.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"
#include "video_ingest/video_ingest.hpp"

namespace odp = orvane_data_processing;
namespace ingest = orvane_data_processing::video_ingest;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::TempDir;

namespace {

// Wraps a sample's details in the shape calculate_video_properties takes, with the completeness
// flag beside them.
Json entry(const Json& item, bool complete) {
  return Json{{"sample_details", item}, {"is_complete", complete}};
}

TEST(CalculateVideoProperties, MeasuresWhatIsNotKnownAndAlwaysRemovesTheDownload) {
  TempDir dir;
  const std::string video = dir.file("video.avi");
  const std::string text = dir.file("notes.avi");
  struct Case {
    const char* name;
    Json item;
    bool complete_in;
    bool file_is_video;
    Json expected;  // the item's five fields after the call; null: unchanged
    bool complete_out;
  };
  // What the written test video yields: 64x48 at 5 fps for 10 frames, so duration is 10 / 5 = 2.0
  // seconds.
  const Json measured = Json::parse(
      R"({"video_height": 48, "video_width": 64, "fps": 5.0, "total_frames": 10,
          "duration_seconds": 2.0})");
  // Differs from the file on disk in every field, so getting it back unchanged shows the stored
  // values were kept rather than measured again.
  const Json as_read = Json::parse(
      R"({"video_height": 20, "video_width": 30, "fps": 25.0, "total_frames": 250,
          "duration_seconds": 10.0})");
  Case cases[] = {
      {"not measured yet", Json{{"filename", "a.avi"}}, false, true, measured, true},
      {"marked complete with the reader's zero rate and count",
       Json{{"video_height", 48},
            {"video_width", 64},
            {"fps", 0.0},
            {"total_frames", 0},
            {"duration_seconds", 0.0}},
       true, true, measured, true},
      {"complete and positive: kept as read", as_read, true, true, as_read, true},
      {"not a video: the zero defaults go, the sizes stay",
       Json{{"video_height", 48}, {"video_width", 64}, {"fps", 0.0}, {"total_frames", 0}}, false,
       false, Json{{"video_height", 48}, {"video_width", 64}}, false},
  };
  // Each case writes its file afresh because the call deletes it, and a later case would otherwise
  // find nothing to read.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file_is_video) {
      odp::testing::write_test_video(video, 64, 48, 5.0, 10);
    } else {
      odp::testing::write_file(text, "not a video");
    }
    const std::string path = c.file_is_video ? video : text;
    // Set inside the loop since the path depends on file_is_video.
    c.item["local_file_path"] = path;
    const Json result = ingest::calculate_video_properties(entry(c.item, c.complete_in));
    // The downloaded file is gone afterwards in every case, including the one that could not be
    // read as a video.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(result["is_complete"], c.complete_out);
    Json fields = result["sample_details"];
    // These keys are dropped so only the five measured fields are compared with the expected
    // values.
    fields.erase("local_file_path");
    fields.erase("filename");
    EXPECT_EQ(fields, c.expected);
  }
}

TEST(CalculateVideoProperties, ReportsWhatCannotBeMeasured) {
  LogCapture logs;
  const Json no_path =
      ingest::calculate_video_properties(entry(Json{{"filename", "a.mp4"}}, false));
  EXPECT_FALSE(no_path["is_complete"].get<bool>());
  // A missing path is logged with the sample's filename and the quoted missing key, and the sample
  // stays incomplete.
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Error processing video a.mp4: 'local_file_path'"));

  const Json missing = ingest::calculate_video_properties(
      entry(Json{{"filename", "b.mp4"}, {"local_file_path", "/nonexistent/b.mp4"}}, false));
  EXPECT_FALSE(missing["is_complete"].get<bool>());
  EXPECT_TRUE(logs.contains(spdlog::level::err,
                            "Error processing video b.mp4: Failed to open video file: "
                            "/nonexistent/b.mp4"));
  // Input that is not an object, or that lacks sample_details, throws a TypeError instead of being
  // logged.
  EXPECT_THROW(ingest::calculate_video_properties(Json::array()), odp::TypeError);
  EXPECT_THROW(ingest::calculate_video_properties(Json{{"is_complete", false}}), odp::TypeError);
}

}  // namespace
