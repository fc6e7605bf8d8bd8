#pragma once
// Lateral chromatic aberration: the red and blue channels distorted radially against the green one.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class ChromaticAberration final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ChromaticAberration(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range primary_{}, secondary_{};
  enum class Mode { GreenPurple, RedBlue, Random };
  Mode mode_ = Mode::GreenPurple;
  int interpolation_ = 1;
};

}  // namespace orvane_data_processing::augment_transforms
