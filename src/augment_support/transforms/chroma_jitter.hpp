#pragma once
// Changes brightness, contrast, saturation and hue by random factors, in a random order.

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class ChromaJitter final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ChromaJitter(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range brightness_{}, contrast_{}, saturation_{}, hue_{};
};

}  // namespace orvane_data_processing::augment_transforms
