/*
 * Wraps OpenCV's imgcodecs as the image library checks: a signature test through haveImageReader,
 * then a full imread with chosen flags that turns an empty result into ValueError.
 */
#include "train_export/video/image_decoding.hpp"

#include <opencv2/imgcodecs.hpp>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {

std::string frame_prefix(std::int64_t frame_num) {
  return "Frame " + std::to_string(frame_num);
}

bool image_library_opens(const std::string& path) {
  return cv::haveImageReader(path);
}

namespace {

cv::Mat decode_with_flags(const std::string& path, int flags) {
  if (!cv::haveImageReader(path)) {
    throw odp::ValueError("cannot identify image file '" + path + "'");
  }
  cv::Mat image = cv::imread(path, flags);
  // imread gives an empty Mat rather than throwing on a file it recognises but cannot finish
  // decoding.
  if (image.empty()) throw odp::ValueError("image file is truncated or corrupt");
  return image;
}

}  // namespace

ImageDimensions image_library_load(const std::string& path) {
  const cv::Mat image =
      decode_with_flags(path, cv::IMREAD_UNCHANGED | cv::IMREAD_IGNORE_ORIENTATION);
  return ImageDimensions{image.cols, image.rows};
}

cv::Mat image_library_decode(const std::string& path) {
  // The flags of the writer's own read.
  return decode_with_flags(path, cv::IMREAD_COLOR);
}

}  // namespace orvane_data_processing::train_export
