#pragma once
// The video probe of the video importers: one video fetched whole by its
// address into a temporary ".mp4" file (removed on every path), measured
// with OpenCV (frame size, rate and, when asked, length), and its first
// frame kept as "first_frame_<uuid4 hex>.jpg" in the job's folder. The probe
// never raises: a failure is reported as "Error: <why>" (in the error log or
// on standard output, as the importer's variant of the probe says) and
// yields no value. Each importer's `get_video_metadata` is a thin wrapper
// choosing its options. Captures are opened one at a time in the process
// (FFmpeg's decoder takes a thread per core); downloads run in parallel.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace orvane_data_processing::format_readers {

// What one successful probe measured.
struct VideoMetadata {
  std::int64_t width = 0;
  std::int64_t height = 0;
  double reported_fps = 0.0;  // the rate as OpenCV reports it
  std::int64_t fps = 0;       // reported_fps + 0.5, truncated: 29.97 gives 30
  // [0, length in seconds rounded half-even to 0.01], or [0, 0] (integers)
  // when the reported rate is not positive; null unless the length was
  // measured (VideoProbeOptions::measure_duration).
  Json duration;
  std::string first_frame_path;  // absolute

  // The record importers log and read: "width", "height", "fps",
  // "duration" (only when measured), "first_frame_path".
  Json to_json() const;
};

enum class ProbeFailureReport {
  error_log,        // "Error: <why>" at error level
  standard_output,  // "Error: <why>" as one line on standard output
};

// Large enough for any clip an import carries; a longer answer fails the
// probe before the disk fills.
inline constexpr std::uint64_t kDefaultMaxVideoBytes = 8ull * 1024 * 1024 * 1024;

struct VideoProbeOptions {
  bool measure_duration = false;
  // The info lines "attempting to extarct information from the presigned
  // url <address>" before the download and the measured values after it.
  bool log_progress = false;
  ProbeFailureReport failure_report = ProbeFailureReport::error_log;
  // Where the first frame is written; relative paths are taken from the
  // current folder, which the import job makes its own folder.
  std::string first_frame_folder = ".";
  // Bounds each wait for data, not the whole transfer.
  std::chrono::milliseconds stall_timeout{std::chrono::seconds(30)};
  std::uint64_t max_video_bytes = kDefaultMaxVideoBytes;
};

// Probes the video at `url` (http or https; only a 200 answer is taken). A
// failure to download ("Failed to download video: <status>"), to open the
// file ("Failed to open video file"), to read the first frame ("Failed to
// read first frame"), to write it ("Failed to write first frame"), a rate
// that is not finite, or any other error gives nullopt after its report.
// Logged addresses lose their query. Safe to call from many threads at once.
std::optional<VideoMetadata> probe_video(const std::string& url,
                                         const VideoProbeOptions& options = {});

}  // namespace orvane_data_processing::format_readers
