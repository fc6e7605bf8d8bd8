#pragma once
// Chooses the encoding of an assembled video: makes the requested size and
// rate usable, then takes the first codec with which this machine's OpenCV
// really opens a writer for exactly that size and rate.

#include <opencv2/core/types.hpp>
#include <optional>
#include <string>

namespace orvane_data_processing::train_export {

struct VideoWriterParams {
  int fourcc = 0;
  double fps = 30.0;
  cv::Size frame_size;  // (width, height), both even
};

// Never fails for a codec that will not open: falls back to mp4v untested.
VideoWriterParams get_optimal_video_params(int target_width, int target_height, double fps);

// The folder that holds the throw-away "test_<codec>.mp4" files: the
// ORVANE_CODEC_PROBE_DIR setting when set, else the executable's folder.
std::string codec_probe_dir();

// Test hook: overrides the probe folder; nullopt restores the default.
void set_codec_probe_dir(std::optional<std::string> dir);

}  // namespace orvane_data_processing::train_export
