#pragma once
// Encodes the image with a lossy codec at a drawn quality and decodes it again.

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class ImageCompression final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ImageCompression(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  std::string extension_;
  long long quality_low_ = 99, quality_high_ = 100;
};

}  // namespace orvane_data_processing::augment_transforms
