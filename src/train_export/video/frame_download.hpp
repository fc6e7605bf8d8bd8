#pragma once
// Fetches one frame image and proves it decodes, so a video is never built
// from an error page or a truncated file.

#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <string>

namespace orvane_data_processing::train_export {

// Downloads `cloud_path` to `local_path` (retries and time-out are handed to
// the downloader) and checks that it decodes: one full decode serves the
// image library and the OpenCV checks. Returns the
// downloaded path, or nullopt after one error line; a file that fails the
// checks is removed. An existing `local_path` is returned untouched.
std::optional<std::string> download_frame_with_retry(const std::string& cloud_path,
                                                     const std::string& local_path,
                                                     std::int64_t frame_num, int max_retries = 5,
                                                     int timeout = 60);

struct DownloadedFrame {
  std::string path;
  cv::Mat image;  // the picture the checks decoded; empty for a file found in place
};

// The same download and checks, handing on the decoded picture as well.
std::optional<DownloadedFrame> download_and_decode_frame(const std::string& cloud_path,
                                                         const std::string& local_path,
                                                         std::int64_t frame_num,
                                                         int max_retries = 5, int timeout = 60);

}  // namespace orvane_data_processing::train_export
