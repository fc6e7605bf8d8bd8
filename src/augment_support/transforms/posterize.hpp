#pragma once
// Keeps the top bits of every channel value; the number of bits may be drawn from a range.

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Posterize final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Posterize(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  long long bits_low_ = 4, bits_high_ = 4;
};

}  // namespace orvane_data_processing::augment_transforms
