#pragma once
// Draws slanted rain drops over the image, then blurs and dims it.

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomRain final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomRain(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range slant_{};
  int drop_length_ = 20;
  bool default_length_ = false;
  int drop_width_ = 1;
  cv::Scalar drop_color_;
  int blur_value_ = 7;
  double brightness_ = 0.7;
  std::string rain_type_;
};

}  // namespace orvane_data_processing::augment_transforms
