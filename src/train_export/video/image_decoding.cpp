#include "train_export/video/image_decoding.hpp"

#include <opencv2/imgcodecs.hpp>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {

bool image_library_opens(const std::string& path) {
  return cv::haveImageReader(path);
}

ImageDimensions image_library_load(const std::string& path) {
  if (!cv::haveImageReader(path)) {
    throw odp::ValueError("cannot identify image file '" + path + "'");
  }
  const cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED | cv::IMREAD_IGNORE_ORIENTATION);
  if (image.empty()) throw odp::ValueError("image file is truncated or corrupt");
  return ImageDimensions{image.cols, image.rows};
}

}  // namespace orvane_data_processing::train_export
