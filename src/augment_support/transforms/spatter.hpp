#pragma once
// Spatter on the lens: rain drops or mud splashes, shaped by thresholded smoothed noise.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Spatter final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Spatter(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range mean_{}, std_{}, sigma_{}, cutout_{}, intensity_{};
  bool mud_ = false;
  cv::Scalar colour_;
};

}  // namespace orvane_data_processing::augment_transforms
