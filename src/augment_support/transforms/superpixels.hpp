#pragma once
// Replaces a random share of SLIC superpixels by their mean colour.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Superpixels final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Superpixels(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range replace_{};
  long long segments_low_ = 100, segments_high_ = 100;
  int max_size_ = 128;
  int interpolation_ = 1;
};

}  // namespace orvane_data_processing::augment_transforms
