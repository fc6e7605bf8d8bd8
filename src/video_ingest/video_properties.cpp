// The measurement of one downloaded video of the ingest pipeline.

#include <cmath>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <system_error>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/importer_records.hpp"
#include "platform/backend_helpers.hpp"
#include "video_ingest/video_ingest.hpp"
#include "video_ingest/video_item_names.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::video_ingest {
namespace {

// The four values that must each be a positive number for an item to count as measured.
// duration_seconds is not among them, so 1 frame at 300 fps still counts, although its duration
// rounds to 0.0.
constexpr const char* kMeasuredKeys[] = {"video_height", "video_width", "fps", "total_frames"};
// These are the keys an item may already carry from its annotation file. On failure, any of them
// that is not positive is erased.
constexpr const char* kDefaultedKeys[] = {"video_height", "video_width", "fps", "total_frames",
                                          "duration_seconds"};

// Returns false for a missing key, for a non-number such as the text "30", for zero and for
// negatives.
bool is_positive(const Json& item, const char* key) {
  const Json* value = find_key(item, key);
  return value != nullptr && value->is_number() && value->get<double>() > 0;
}

bool all_measured(const Json& item) {
  for (const char* key : kMeasuredKeys) {
    if (!is_positive(item, key)) return false;
  }
  return true;
}

// Zero in any field means the capture did not report that value.
struct Measurement {
  int width = 0;
  int height = 0;
  double fps = 0.0;
  std::int64_t total_frames = 0;
};

// Steps three to seven: the capture's properties, with frames counted when
// it gives no count and the size read from a frame when it gives none.
Measurement measure(const std::string& path, const Json& display_name) {
  // FFmpeg only: no GStreamer pipeline or image-sequence pattern made of a path.
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  if (!capture.isOpened()) throw ValueError("Failed to open video file: " + path);
  Measurement measured;
  measured.width = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH));
  measured.height = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
  measured.fps = capture.get(cv::CAP_PROP_FPS);
  // The count is truncated toward zero. A capture that reports no count gives 0 or less here.
  measured.total_frames = static_cast<std::int64_t>(capture.get(cv::CAP_PROP_FRAME_COUNT));
  cv::Mat frame;
  // The fallback count reads every frame to the end, so it costs a full decode of the file.
  if (measured.total_frames <= 0) {
    measured.total_frames = 0;
    while (capture.isOpened() && capture.read(frame)) ++measured.total_frames;
  }
  // The second open happens only when the size or the fps is missing. A missing frame count alone
  // never triggers it.
  if (measured.width <= 0 || measured.height <= 0 || measured.fps <= 0) {
    // Counting left the capture at the end: the size comes from a first
    // frame read afresh.
    capture.release();
    capture.open(path, cv::CAP_FFMPEG);
    // If this reopen or read fails, width, height and fps keep their reported values, which may be
    // zero, and all_measured later rejects the item.
    if (capture.isOpened() && capture.read(frame) && !frame.empty()) {
      measured.height = frame.rows;
      measured.width = frame.cols;
      // The 30.0 default is applied only when a frame was read here. Otherwise fps stays
      // non-positive.
      if (measured.fps <= 0) {
        log_warning("Invalid FPS for %s, using default value: 30.0", to_text(display_name));
        measured.fps = 30.0;
      }
    }
  }
  return measured;
}

// A missing or non-text path is skipped. A failed removal is only logged and not thrown, so the
// caller carries on.
void remove_download(const Json& item) {
  const Json* path = find_key(item, "local_file_path");
  if (path == nullptr || !path->is_string()) return;
  std::error_code error;
  std::filesystem::remove(path->get<std::string>(), error);
  if (error) {
    log_warning("Could not remove the downloaded video %s: %s", path->get<std::string>(),
                error.message());
  }
}

}  // namespace

// Returns the input unchanged when it is complete and fully measured. Otherwise it returns a
// processed entry built from sample_details, together with a validity flag.
Json calculate_video_properties(Json video_details) {
  if (!video_details.is_object()) {
    throw TypeError("video_details must be a dict, not " + json_type_name(video_details));
  }
  const Json* complete = find_key(video_details, "is_complete");
  const Json* found = find_key(video_details, "sample_details");
  if (found == nullptr || !found->is_object()) {
    // The message names the type of what was found, or the type of a null Json when the key is
    // absent.
    throw TypeError("'" + json_type_name(found ? *found : Json()) +
                    "' object has no attribute 'get'");
  }
  // The shortcut needs both a truthy completion flag and all four measured values. The download is
  // still removed in this case.
  if (complete != nullptr && platform::is_truthy(*complete) && all_measured(*found)) {
    remove_download(*found);
    return video_details;
  }
  // sample_details is moved out, so video_details is not used afterwards and only item is returned
  // from here on.
  Json item = std::move(video_details["sample_details"]);
  const Json display_name = video_item_display_name(item);
  bool valid = false;
  try {
    const Json* path = find_key(item, "local_file_path");
    // These throws land in the catch below, as does a ValueError thrown by measure.
    if (path == nullptr) throw KeyError("local_file_path");
    if (!path->is_string()) throw TypeError("local_file_path must be a text");
    const Measurement measured = measure(path->get<std::string>(), display_name);
    item["video_height"] = measured.height;
    item["video_width"] = measured.width;
    // Rounds half-even to two places, so 29.97002997 becomes 29.97.
    item["fps"] = round_half_even(measured.fps, 2);
    item["total_frames"] = measured.total_frames;
    // Uses the unrounded fps. For example, 900 frames at 29.97 fps give 900 / 29.97 = 30.03
    // seconds.
    if (measured.fps > 0) {
      item["duration_seconds"] =
          round_half_even(static_cast<double>(measured.total_frames) / measured.fps, 2);
    } else {
      // An fps of zero or less would divide by zero, so the duration is set to 0 instead.
      item["duration_seconds"] = 0;
    }
    // The check reads the stored, rounded values. An fps of 0.004 rounds to 0.0 and therefore
    // fails here.
    valid = all_measured(item);
    if (!valid) {
      log_warning(
          "Some video properties are invalid for %s: height=%s, width=%s, fps=%s, frames=%s",
          to_text(display_name), measured.height, measured.width, measured.fps,
          measured.total_frames);
    }
  } catch (const std::exception& error) {
    // The error text passes through redact_urls_in_text before it is logged.
    log_error("Error processing video %s: %s", to_text(display_name),
              redact_urls_in_text(error.what()));
    // What the annotation file left at zero was never measured: it must not
    // reach the backend as a measurement.
    for (const char* key : kDefaultedKeys) {
      // Positive values already in the item are kept. Only zero, negative or non-numeric values
      // are removed.
      if (item.contains(key) && !is_positive(item, key)) item.erase(key);
    }
    valid = false;
  }
  // This is reached on both the success path and the failure path.
  remove_download(item);
  return format_readers::processed_item_entry(std::move(item), valid);
}

}  // namespace orvane_data_processing::video_ingest
