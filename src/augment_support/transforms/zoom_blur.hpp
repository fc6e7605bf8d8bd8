#pragma once
// Zoom blur: the mean of the image zoomed about its centre by a run of growing factors.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class ZoomBlur final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ZoomBlur(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range max_factor_{}, step_factor_{};
};

}  // namespace orvane_data_processing::augment_transforms
