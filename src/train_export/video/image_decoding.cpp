#include "train_export/video/image_decoding.hpp"

#include <opencv2/imgcodecs.hpp>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {

bool image_library_opens(const std::string& path) {
  return cv::haveImageReader(path);
}

namespace {

ImageDimensions load_with_flags(const std::string& path, int flags) {
  if (!cv::haveImageReader(path)) {
    throw odp::ValueError("cannot identify image file '" + path + "'");
  }
  const cv::Mat image = cv::imread(path, flags);
  if (image.empty()) throw odp::ValueError("image file is truncated or corrupt");
  return ImageDimensions{image.cols, image.rows};
}

}  // namespace

ImageDimensions image_library_load(const std::string& path) {
  return load_with_flags(path, cv::IMREAD_UNCHANGED | cv::IMREAD_IGNORE_ORIENTATION);
}

ImageDimensions image_library_verify_reduced(const std::string& path) {
  return load_with_flags(path, cv::IMREAD_REDUCED_GRAYSCALE_8 | cv::IMREAD_IGNORE_ORIENTATION);
}

}  // namespace orvane_data_processing::train_export
