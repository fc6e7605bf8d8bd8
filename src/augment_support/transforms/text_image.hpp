#pragma once
// Draws a line of text at a random place, in OpenCV's built-in Hershey font.

#include <string>
#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class TextImage final : public Transform {
 public:
  static const Declaration& declaration();
  explicit TextImage(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  std::string text_;
  double font_size_ = 32;
  cv::Scalar colour_;
};

}  // namespace orvane_data_processing::augment_transforms
