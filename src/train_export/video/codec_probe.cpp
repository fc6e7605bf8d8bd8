/*
 * Picks the VideoWriter settings for an assembled video. get_optimal_video_params first makes the
 * size positive and even and the rate positive. Then, holding a process-wide mutex, it tries the
 * codecs in a fixed order by opening a throw-away writer in the probe folder, returning the first
 * that opens or mp4v untested. The probe folder is the test override, else the environment
 * setting, else the executable's folder, else the current directory.
 */
#include "train_export/video/codec_probe.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <opencv2/videoio.hpp>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

std::mutex& probe_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::mutex& dir_override_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::string>& dir_override() {
  static std::optional<std::string> dir;
  return dir;
}

// Reads four characters, so `code` must have at least four; every name in this file has exactly
// four.
int fourcc_of(const std::string& code) {
  return cv::VideoWriter::fourcc(code[0], code[1], code[2], code[3]);
}

std::vector<std::string> codecs_to_try() {
  // The order is the preference; DIVX is tried only on Windows and always last.
  std::vector<std::string> codecs{"mp4v", "XVID", "MJPG", "avc1", "H264"};
#ifdef _WIN32
  codecs.emplace_back("DIVX");
#endif
  return codecs;
}

// Opens a test writer for one codec; true when it opened. The test file is
// removed again when the writer opened.
bool codec_opens(const std::string& codec, const VideoWriterParams& params,
                 const std::string& folder) {
  const int code = fourcc_of(codec);
  const std::string test_path = odp::path_join({folder, "test_" + codec + ".mp4"});
  // The writer opens at exactly the requested size and rate through the FFmpeg backend, in colour.
  cv::VideoWriter writer(test_path, cv::CAP_FFMPEG, code, params.fps, params.frame_size, true);
  const bool opened = writer.isOpened();
  writer.release();
  if (opened) {
    // The test file is removed only after a successful open.
    if (std::filesystem::exists(test_path)) std::filesystem::remove(test_path);
  }
  return opened;
}

}  // namespace

std::string codec_probe_dir() {
  {
    std::lock_guard lock(dir_override_mutex());
    // The override is read under its own mutex, which is released before the environment is
    // consulted.
    if (dir_override()) return *dir_override();
  }
  if (const char* env = std::getenv("ORVANE_CODEC_PROBE_DIR"); env != nullptr && *env != '\0') {
    return env;
  }
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // When /proc/self/exe cannot be read, as off Linux, the current directory is used.
  if (error) return std::filesystem::current_path().string();
  return exe.parent_path().string();
}

void set_codec_probe_dir(std::optional<std::string> dir) {
  std::lock_guard lock(dir_override_mutex());
  dir_override() = std::move(dir);
}

VideoWriterParams get_optimal_video_params(int target_width, int target_height, double fps) {
  // One bad side resets both: 0x720 becomes 640x480.
  if (target_width <= 1 || target_height <= 1) {
    target_width = 640;
    target_height = 480;
    odp::log_warning("Invalid dimensions detected, using defaults: %dx%d", target_width,
                     target_height);
  }
  // Odd sides are rounded up so that frame_size is even: 1279x721 becomes 1280x722.
  if (target_width % 2 != 0) target_width += 1;
  if (target_height % 2 != 0) target_height += 1;
  if (fps <= 0) {
    fps = 30.0;
    odp::log_warning("Invalid FPS detected, using default: %s", odp::format_float(fps));
  }

  VideoWriterParams params;
  params.fps = fps;
  params.frame_size = cv::Size(target_width, target_height);

  // Concurrent probes would otherwise open and remove each other's test file.
  std::lock_guard lock(probe_mutex());
  const std::string folder = codec_probe_dir();
  for (const auto& codec : codecs_to_try()) {
    try {
      if (codec_opens(codec, params, folder)) {
        params.fourcc = fourcc_of(codec);
        odp::log_info("Successfully initialized %s codec", codec);
        return params;
      }
      odp::log_debug("Could not initialize %s codec", codec);
    } catch (const std::exception& error) {
      odp::log_debug("Failed to initialize %s codec: %s", codec, error.what());
    }
  }

  try {
    // The untested fallback keeps the normalized size and rate; only the fourcc is unchecked.
    params.fourcc = fourcc_of("mp4v");
    odp::log_warning("All codec tests failed, using mp4v without validation");
    return params;
  } catch (const std::exception& error) {
    odp::log_error("Failed to initialize any codec including mp4v: %s", error.what());
  }
  try {
    params.fourcc = fourcc_of("MJPG");
    odp::log_warning("Using MJPG codec as final fallback");
    return params;
  } catch (const std::exception& error) {
    odp::log_error("Failed to initialize MJPG fallback codec: %s", error.what());
  }
  throw std::runtime_error("Failed to initialize any video codec");
}

}  // namespace orvane_data_processing::train_export
