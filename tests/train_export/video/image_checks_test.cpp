/*
 * Tests the checks on downloaded frame files and the frame download built on them.
 * check_image_validity takes a path and a frame number, logs a warning naming the frame, deletes a
 * rejected file, and returns the path only for an accepted one. The download tests fetch objects
 * by URL from a local platform fixture into a target path. They expect one error line per failed
 * download, removal of the bad file, and reuse of a target that already exists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>

#include "support/local_platform_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"
#include "train_export/video/frame_download.hpp"
#include "train_export/video/image_validity.hpp"

namespace odp = orvane_data_processing;
namespace te = odp::train_export;
namespace fs = std::filesystem;
using odp::testing::LogCapture;
using odp::testing::make_test_jpeg;
using odp::testing::make_test_png;
using odp::testing::write_file;

namespace {

// The first 40 bytes of a real JPEG keep a valid signature but cannot be decoded.
std::string broken_jpeg() {
  return make_test_jpeg(32, 32).substr(0, 40);
}

// Each case fails a different check: an empty file, HTML text in either letter case, a RIFF file
// that is not WebP or another unknown signature, failed decoding, and then size. A 9-pixel width
// is rejected, while 10x10 passes.
TEST(CheckImageValidity, RejectsAndRemovesWhatIsNotAUsableImage) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* warning;  // nullptr: the file passes
  };
  const Case cases[] = {
      {"empty", "", "Frame 4: Downloaded file is empty"},
      {"html", "<!DOCTYPE html><p>Not Found</p>",
       "Frame 4: Downloaded HTML instead of image (likely 403/404 error)"},
      {"html tag", "<HTML><body>denied", "Frame 4: Downloaded HTML instead of image"},
      {"riff without webp", "RIFF0000AVI LIST",
       "Frame 4: Downloaded file does not have valid image signature"},
      {"tiff", std::string("II*\0\x08\0\0\0", 8) + "0000",
       "Frame 4: Downloaded file does not have valid image signature"},
      {"bare jpeg signature", "\xFF\xD8\xFF", "Frame 4: imgcodecs validation failed - "},
      {"broken jpeg", broken_jpeg(), "Frame 4: imgcodecs validation failed - "},
      {"9x40", make_test_png(9, 40), "Frame 4: Suspiciously small dimensions 9x40"},
      {"10x10", make_test_png(10, 10), nullptr},
      {"jpeg", make_test_jpeg(64, 48), nullptr},
  };
  odp::testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("frame.jpg");
    write_file(path, c.bytes);
    LogCapture logs;
    const auto result = te::check_image_validity(path, 4);
    if (c.warning == nullptr) {
      EXPECT_EQ(result, path);
      EXPECT_TRUE(logs.lines().empty());
      EXPECT_TRUE(fs::exists(path));
    } else {
      EXPECT_FALSE(result);
      EXPECT_TRUE(logs.contains(spdlog::level::warn, c.warning));
      EXPECT_FALSE(fs::exists(path));
    }
    // An accepted file stays on disk, so it is removed before the next case reuses the path.
    fs::remove(path);
  }
}

// With no file there is nothing to delete, and the warning carries the path.
TEST(CheckImageValidity, MissingFileIsReportedAndNothingIsRemoved) {
  LogCapture logs;
  EXPECT_FALSE(te::check_image_validity("/nonexistent/frame.jpg", 2));
  EXPECT_EQ(logs.lines(),
            std::vector<std::string>{
                "warning: Frame 2: Downloaded file does not exist at /nonexistent/frame.jpg"});
}

class FrameDownloadTest : public ::testing::Test {
 protected:
  std::string target() const { return dir_.file("frames/000007.jpg"); }
  odp::testing::LocalPlatformFixture platform_;
  odp::testing::TempDir dir_;
};

TEST_F(FrameDownloadTest, ValidFrameIsReturnedWithoutALogLine) {
  const std::string url = platform_.put_object("v/000007.jpg", make_test_jpeg(64, 48));
  LogCapture logs;
  EXPECT_EQ(te::download_frame_with_retry(url, target(), 7), target());
  EXPECT_TRUE(logs.messages(spdlog::level::err).empty());
  EXPECT_EQ(cv::imread(target()).cols, 64);

  // The decoding variant hands on the picture its check decoded.
  const std::string second = dir_.file("frames/000008.jpg");
  // The decoding variant returns the path and the decoded picture. A zero NORM_INF distance means
  // the picture matches, pixel for pixel, what reading the saved file gives.
  const auto frame = te::download_and_decode_frame(url, second, 8);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->path, second);
  EXPECT_EQ(cv::norm(frame->image, cv::imread(second), cv::NORM_INF), 0);
}

// A missing object leaves no file, so no removal line is logged. Here an HTML page gets no
// signature message but fails in imgcodecs, unlike in check_image_validity. Where the imgcodecs
// detail varies, only the text before it is matched.
TEST_F(FrameDownloadTest, BadDownloadsAreLoggedAndRemoved) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;  // nullopt: the object is missing (404)
    const char* failure;
    bool removed_line;
  };
  const Case cases[] = {
      {"missing", std::nullopt, "Failed to download/validate frame 7: ", false},
      {"empty", "",
       "Failed to download/validate frame 7: Frame 7: Downloaded file is empty or missing", true},
      {"html page", "<!DOCTYPE html><title>403</title>",
       "Failed to download/validate frame 7: Frame 7: imgcodecs validation failed - Frame 7: "
       "imgcodecs open returned no image",
       true},
      {"truncated", broken_jpeg(),
       "Failed to download/validate frame 7: Frame 7: imgcodecs validation failed - ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string object = std::string("v/") + c.name + ".jpg";
    const std::string url =
        c.stored ? platform_.put_object(object, *c.stored) : platform_.object_url(object);
    LogCapture logs;
    EXPECT_FALSE(te::download_frame_with_retry(url, target(), 7));
    // However many attempts are made, a failure ends in exactly one error line. The X-Signature
    // text must not appear in any line.
    ASSERT_EQ(logs.messages(spdlog::level::err).size(), 1u);
    EXPECT_TRUE(logs.contains(spdlog::level::err, c.failure));
    EXPECT_FALSE(logs.contains("X-Signature"));
    EXPECT_EQ(logs.contains(spdlog::level::debug, "Removed corrupted file: " + target()),
              c.removed_line);
    EXPECT_FALSE(fs::exists(target()));
  }
}

// An existing target, even an empty one, is returned with a warning and never fetched. The URL
// names an object that was never stored.
TEST_F(FrameDownloadTest, ExistingTargetIsReturnedUntouched) {
  write_file(target(), "");
  LogCapture logs;
  EXPECT_EQ(te::download_frame_with_retry(platform_.object_url("never/asked.jpg"), target(), 7),
            target());
  EXPECT_EQ(logs.lines(), std::vector<std::string>{"warning: Frame 7: File already exists at " +
                                                   target() + ", skipping"});
  EXPECT_TRUE(fs::exists(target()));
}

}  // namespace
