/*
 * Downloads one frame from the cloud and proves it decodes before a video is built from it.
 * download_and_decode_frame returns an existing local file at once; otherwise it downloads the
 * file, checks that it is present and non-empty, decodes it once through the image library checks
 * and runs the OpenCV check on that same picture. Any failure is logged once with addresses
 * redacted, the partial file is removed and nullopt comes back, while download_frame_with_retry
 * keeps the path and drops the picture.
 */
#include "train_export/video/frame_download.hpp"

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <system_error>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "platform/backend_helpers.hpp"
#include "train_export/video/image_decoding.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::train_export {
namespace {

// Throws rather than returning so the caller's single catch handles it; file_size can itself throw
// on an unreadable entry, and that same catch takes it too.
void check_not_empty(const std::string& path, std::int64_t frame_num) {
  if (path.empty() || !fs::exists(path) || fs::file_size(path) == 0) {
    throw odp::ValueError(frame_prefix(frame_num) + ": Downloaded file is empty or missing");
  }
}

// One full decode serves both checks and is handed on to the video writer.
cv::Mat check_with_image_library(const std::string& path, std::int64_t frame_num) {
  // Every throw inside, including its own, is rewrapped by the catch below, so an open failure for
  // frame 7 reads "Frame 7: imgcodecs validation failed - Frame 7: imgcodecs open returned no
  // image".
  try {
    if (!image_library_opens(path)) {
      throw odp::ValueError(frame_prefix(frame_num) + ": " + kImageLibraryName +
                            " open returned no image");
    }
    cv::Mat image = image_library_decode(path);
    if (image.cols <= 0 || image.rows <= 0) {
      throw odp::ValueError(frame_prefix(frame_num) + ": Invalid " + kImageLibraryName +
                            " dimensions " + std::to_string(image.cols) + "x" +
                            std::to_string(image.rows));
    }
    return image;
  } catch (const std::exception& error) {
    throw odp::ValueError(frame_prefix(frame_num) + ": " + kImageLibraryName +
                          " validation failed - " + error.what());
  }
}

// Checks the picture the image library step decoded with the same flags as
// OpenCV's own read, so the file is not decoded a second time.
void check_with_opencv(const cv::Mat& image, std::int64_t frame_num) {
  if (image.empty() || image.total() == 0) {
    const std::string inner = frame_prefix(frame_num) + ": OpenCV could not read image";
    throw odp::ValueError(frame_prefix(frame_num) + ": OpenCV validation failed - " + inner);
  }
}

// Errors here are only logged, so cleanup never replaces the original failure; an empty path, as
// when the download threw before returning one, removes nothing.
void remove_corrupted(const std::string& path, std::int64_t frame_num) {
  try {
    if (path.empty() || !fs::exists(path)) return;
    fs::remove(path);
    odp::log_debug("Removed corrupted file: %s", path);
  } catch (const std::exception& error) {
    odp::log_warning("Failed to remove corrupted frame %d: %s", frame_num, error.what());
  }
}

}  // namespace

std::optional<DownloadedFrame> download_and_decode_frame(const std::string& cloud_path,
                                                         const std::string& local_path,
                                                         std::int64_t frame_num, int max_retries,
                                                         int timeout) {
  std::error_code error;
  // The error_code form makes a failed existence check count as absent instead of throwing, so the
  // download is then tried.
  if (fs::exists(local_path, error)) {
    odp::log_warning("Frame %d: File already exists at %s, skipping", frame_num, local_path);
    // A file already in place is taken as is: no size or decode check runs on it, and the returned
    // image is empty.
    return DownloadedFrame{local_path, cv::Mat()};
  }
  std::string downloaded_path;
  try {
    downloaded_path = odp::platform::download_file(cloud_path, local_path, max_retries,
                                                   std::chrono::seconds(timeout));
    check_not_empty(downloaded_path, frame_num);
    cv::Mat image = check_with_image_library(downloaded_path, frame_num);
    check_with_opencv(image, frame_num);
    return DownloadedFrame{downloaded_path, std::move(image)};
  } catch (const std::exception& failure) {
    odp::log_error("Failed to download/validate frame %d: %s", frame_num,
                   odp::redact_urls_in_text(failure.what()));
    remove_corrupted(downloaded_path, frame_num);
    return std::nullopt;
  }
}

std::optional<std::string> download_frame_with_retry(const std::string& cloud_path,
                                                     const std::string& local_path,
                                                     std::int64_t frame_num, int max_retries,
                                                     int timeout) {
  auto frame = download_and_decode_frame(cloud_path, local_path, frame_num, max_retries, timeout);
  if (!frame) return std::nullopt;
  return std::move(frame->path);
}

}  // namespace orvane_data_processing::train_export
