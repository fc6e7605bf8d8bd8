#pragma once
// Veils the image with patches of fog whose density is drawn within a range.

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomFog final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomFog(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  double alpha_coef_ = 0.08;
  Range fog_coef_{};
};

}  // namespace orvane_data_processing::augment_transforms
