#pragma once
// Adds Gaussian noise with a drawn mean and standard deviation (fractions of 255).

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class GaussNoise final : public Transform {
 public:
  static const Declaration& declaration();
  explicit GaussNoise(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range std_{}, mean_{};
  bool per_channel_ = true;
  double scale_factor_ = 1.0;
};

}  // namespace orvane_data_processing::augment_transforms
