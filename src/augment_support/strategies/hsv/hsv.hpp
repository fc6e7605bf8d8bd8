#pragma once
// Hue-saturation-value strategy: shifts hue, saturation and value within
// configured limits; only boxes with a positive width and height go on.

#include <memory>

#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::hsv {

class HueSaturationValueAugmentation final : public augment_support::ImageAugmentationStrategy {
 public:
  static const augment_support::Declaration& declaration();
  explicit HueSaturationValueAugmentation(const augment_support::CallArgs& args = {});

  augment_support::AugmentResult apply(const cv::Mat& image, Json bboxes,
                                       std::string_view bbox_format = "coco") const override;

  double prob() const { return prob_; }
  const augment_transforms::Compose& transform() const { return *transform_; }

 private:
  double prob_ = 0.5;
  std::unique_ptr<augment_transforms::Compose> transform_;
};

}  // namespace orvane_data_processing::hsv
