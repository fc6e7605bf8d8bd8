#pragma once
// Contrast-limited adaptive histogram equalisation of the luma, colours kept.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class CLAHE final : public Transform {
 public:
  static const Declaration& declaration();
  explicit CLAHE(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range clip_limit_{};
  cv::Size tiles_{8, 8};
};

}  // namespace orvane_data_processing::augment_transforms
