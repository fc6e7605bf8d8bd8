#pragma once
// Gamma correction with a gamma drawn from a range given in hundredths.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomGamma final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomGamma(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range gamma_{};
};

}  // namespace orvane_data_processing::augment_transforms
