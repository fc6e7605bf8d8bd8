#pragma once
// Brightness and contrast changes that vary over the image with a plasma fractal.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/plasma.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class PlasmaToneAdjust final : public Transform {
 public:
  static const Declaration& declaration();
  explicit PlasmaToneAdjust(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range brightness_{}, contrast_{};
  PlasmaShape shape_;
};

}  // namespace orvane_data_processing::augment_transforms
