#pragma once
// Crops a random area of random aspect and resizes it to a fixed size.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomResizedCrop final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomResizedCrop(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  cv::Size size_;
  Range scale_{}, log_ratio_{};
  int interpolation_ = 1;
  cv::Rect draw_area(const cv::Size& image) const;
};

}  // namespace orvane_data_processing::augment_transforms
