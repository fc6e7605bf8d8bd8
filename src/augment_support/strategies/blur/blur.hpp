#pragma once
// Blur strategy: box blur with a kernel size drawn up to blur_limit.

#include <memory>

#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::blur {

class BlurAugmentation final : public augment_support::ImageAugmentationStrategy {
 public:
  static const augment_support::Declaration& declaration();
  explicit BlurAugmentation(const augment_support::CallArgs& args = {});

  augment_support::AugmentResult apply(const cv::Mat& image, Json bboxes,
                                       std::string_view bbox_format = "coco") const override;
  const augment_transforms::Compose& transform() const { return *transform_; }

 private:
  std::unique_ptr<augment_transforms::Compose> transform_;
};

}  // namespace orvane_data_processing::blur
