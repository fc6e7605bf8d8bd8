// The video probe of the frame-based importer: the video at a signed
// address fetched into a temporary ".mp4" file (removed on every path),
// measured with OpenCV, its first frame kept as
// "first_frame_<uuid4 hex>.jpg" in the current folder.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <system_error>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "format_readers/framecoco_import/framecoco_import.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::framecoco_import {
namespace {

// The downloaded copy, removed however the probe ends.
class TemporaryVideo {
 public:
  TemporaryVideo() : path_(fs::temp_directory_path() / ("odp-probe-" + random_hex(16) + ".mp4")) {}
  ~TemporaryVideo() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  TemporaryVideo(const TemporaryVideo&) = delete;
  TemporaryVideo& operator=(const TemporaryVideo&) = delete;
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

std::string without_dashes(std::string text) {
  std::erase(text, '-');
  return text;
}

Json probe(const std::string& presigned_url) {
  TemporaryVideo video;
  HttpOptions options;
  options.stall_timeout = std::chrono::seconds(30);
  try {
    http_download(presigned_url, video.path(), options);
  } catch (const HttpError& error) {
    if (error.status() != 0) {
      throw ValueError("Failed to download video: " + std::to_string(error.status()));
    }
    throw;
  }
  cv::VideoCapture capture(video.path(), cv::CAP_FFMPEG);
  if (!capture.isOpened()) throw ValueError("Failed to open video file");
  const auto width = static_cast<std::int64_t>(capture.get(cv::CAP_PROP_FRAME_WIDTH));
  const auto height = static_cast<std::int64_t>(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
  const double rate = capture.get(cv::CAP_PROP_FPS);
  cv::Mat frame;
  if (!capture.read(frame) || frame.empty()) throw ValueError("Failed to read first frame");
  const fs::path image = fs::absolute("first_frame_" + without_dashes(uuid4()) + ".jpg");
  cv::imwrite(image.string(), frame);
  capture.release();
  if (!std::isfinite(rate)) throw ValueError("cannot convert float NaN to integer");
  Json record = Json::object();
  record["width"] = width;
  record["height"] = height;
  record["fps"] = static_cast<std::int64_t>(rate + 0.5);
  record["first_frame_path"] = image.string();
  return record;
}

}  // namespace

std::optional<Json> get_video_metadata(const std::string& presigned_url) {
  try {
    return probe(presigned_url);
  } catch (const std::exception& error) {
    std::printf("Error: %s\n", redact_urls_in_text(error.what()).c_str());
    std::fflush(stdout);
    return std::nullopt;
  }
}

}  // namespace orvane_data_processing::framecoco_import
