#include "format_readers/common/video_probe.hpp"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <stdexcept>
#include <vector>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/ids.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::format_readers {
namespace {

// A failure whose text is the whole report after "Error: ".
class ProbeFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fresh "<temp>/video_XXXXXX.mp4" made by mkstemps, removed when this goes.
class TemporaryVideoFile {
 public:
  TemporaryVideoFile() {
    const std::string pattern = (fs::temp_directory_path() / "video_XXXXXX.mp4").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = ::mkstemps(name.data(), 4);
    if (descriptor < 0) {
      throw IoError(std::string("could not create a temporary video file: ") +
                    std::strerror(errno));
    }
    ::close(descriptor);
    path_ = name.data();
  }
  ~TemporaryVideoFile() { std::remove(path_.c_str()); }
  TemporaryVideoFile(const TemporaryVideoFile&) = delete;
  TemporaryVideoFile& operator=(const TemporaryVideoFile&) = delete;

  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
};

// A reported value truncated toward zero, failing as a conversion of a
// value that is not finite or does not fit.
std::int64_t truncated(double value) {
  if (std::isnan(value)) throw ProbeFailure("cannot convert float NaN to integer");
  if (std::isinf(value)) throw ProbeFailure("cannot convert float infinity to integer");
  const double whole = std::trunc(value);
  if (whole < -9.2e18 || whole > 9.2e18) throw ProbeFailure("reported value out of range");
  return static_cast<std::int64_t>(whole);
}

void download_video(const std::string& url, const std::string& path,
                    const VideoProbeOptions& options) {
  HttpOptions http;
  http.stall_timeout = options.stall_timeout;
  http.max_file_bytes = options.max_video_bytes;
  http.accept_only_status_200 = true;
  try {
    http_download(url, path, http);
  } catch (const HttpError& error) {
    if (error.status() != 0) {
      throw ProbeFailure("Failed to download video: " + std::to_string(error.status()));
    }
    throw;
  }
}

struct Measurement {
  std::int64_t width = 0;
  std::int64_t height = 0;
  double rate = 0.0;
  std::int64_t frame_count = 0;
  cv::Mat first_frame;
};

// FFmpeg decodes with a thread per core, and OpenCV 4.6 cannot lower that
// for one capture; so captures run one at a time in the process (opening a
// file and decoding one frame is quick), while downloads stay parallel.
std::mutex& capture_mutex() {
  static std::mutex mutex;
  return mutex;
}

Measurement measure(const std::string& video_path, bool count_frames) {
  const std::lock_guard lock(capture_mutex());
  cv::VideoCapture capture(video_path, cv::CAP_FFMPEG);
  if (!capture.isOpened()) throw ProbeFailure("Failed to open video file");
  Measurement measured;
  measured.width = truncated(capture.get(cv::CAP_PROP_FRAME_WIDTH));
  measured.height = truncated(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
  measured.rate = capture.get(cv::CAP_PROP_FPS);
  // The rounded rate is checked before any image is written, so a probe
  // that fails leaves no first frame behind.
  truncated(measured.rate + 0.5);
  if (count_frames) measured.frame_count = truncated(capture.get(cv::CAP_PROP_FRAME_COUNT));
  if (!capture.read(measured.first_frame) || measured.first_frame.empty()) {
    throw ProbeFailure("Failed to read first frame");
  }
  return measured;
}

Json rounded_duration(const Measurement& measured) {
  if (!(measured.rate > 0.0)) return Json::array({0, 0});
  const double seconds = static_cast<double>(measured.frame_count) / measured.rate;
  return Json::array({0, round_half_even(seconds, 2)});
}

// Writes the frame as decoded; a writer that fails or throws fails the probe.
std::string write_first_frame(const cv::Mat& frame, const std::string& folder) {
  std::string hex = uuid4();
  std::erase(hex, '-');
  const std::string name = "first_frame_" + hex + ".jpg";
  log_info("Saving first frame to %s", name);
  const std::string path = path_join({folder, name});
  bool written = false;
  try {
    written = cv::imwrite(path, frame);
  } catch (const cv::Exception&) {
    written = false;
  }
  if (!written) throw ProbeFailure("Failed to write first frame");
  return fs::absolute(path).lexically_normal().string();
}

VideoMetadata run_probe(const std::string& url, const VideoProbeOptions& options) {
  if (options.log_progress) {
    log_info("attempting to extarct information from the presigned url %s", redact_url(url));
  }
  Measurement measured;
  {
    const TemporaryVideoFile video;
    download_video(url, video.path(), options);
    measured = measure(video.path(), options.measure_duration);
  }
  VideoMetadata metadata;
  metadata.width = measured.width;
  metadata.height = measured.height;
  metadata.reported_fps = measured.rate;
  metadata.fps = truncated(measured.rate + 0.5);
  if (options.measure_duration) metadata.duration = rounded_duration(measured);
  metadata.first_frame_path = write_first_frame(measured.first_frame, options.first_frame_folder);
  if (options.log_progress) {
    log_info(
        "hieght extracted from presigned url is %d, width is %d, fps is %s, first frame path is %s",
        metadata.height, metadata.width, format_float(metadata.reported_fps),
        metadata.first_frame_path);
  }
  return metadata;
}

void report_failure(const std::string& why, ProbeFailureReport report) {
  const std::string line = "Error: " + redact_urls_in_text(why);
  if (report == ProbeFailureReport::error_log) {
    log_error("%s", line);
  } else {
    // One write per line, so lines of probes on other threads do not mix.
    const std::string with_end = line + "\n";
    std::fwrite(with_end.data(), 1, with_end.size(), stdout);
    std::fflush(stdout);
  }
}

}  // namespace

Json VideoMetadata::to_json() const {
  Json record = Json::object();
  record["width"] = width;
  record["height"] = height;
  record["fps"] = fps;
  if (!duration.is_null()) record["duration"] = duration;
  record["first_frame_path"] = first_frame_path;
  return record;
}

std::optional<VideoMetadata> probe_video(const std::string& url, const VideoProbeOptions& options) {
  try {
    return run_probe(url, options);
  } catch (const std::exception& error) {
    report_failure(error.what(), options.failure_report);
  } catch (...) {
    report_failure("unknown error", options.failure_report);
  }
  return std::nullopt;
}

}  // namespace orvane_data_processing::format_readers
