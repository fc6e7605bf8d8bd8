#pragma once
// Dim light strategy: multiplies every value by one factor and truncates; deterministic, no
// transform.

#include <memory>

#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::dim_light {

class DimLightSimulationAugmentation final : public augment_support::ImageAugmentationStrategy {
 public:
  static const augment_support::Declaration& declaration();
  explicit DimLightSimulationAugmentation(const augment_support::CallArgs& args = {});

  augment_support::AugmentResult apply(const cv::Mat& image, Json bboxes,
                                       std::string_view bbox_format = "coco") const override;
  const Json& brightness_factor() const { return brightness_factor_; }
  double prob() const { return prob_; }

 private:
  Json brightness_factor_;
  double prob_ = 1.0;
};

}  // namespace orvane_data_processing::dim_light
