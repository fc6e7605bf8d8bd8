#pragma once
// Embosses the image: a relief kernel blended with the original.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Emboss final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Emboss(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range alpha_{}, strength_{};
};

}  // namespace orvane_data_processing::augment_transforms
