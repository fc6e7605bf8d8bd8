/*
 * Declares the resampling strategy, which keeps its scale bounds as raw JSON and owns the
 * composition built in its constructor.
 */
#pragma once
// Downscale-upscale strategy: loses detail by resampling.

#include <memory>

#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::resample_degrade {

class ResampleDegradeAugmentation final : public augment_support::ImageAugmentationStrategy {
 public:
  static const augment_support::Declaration& declaration();
  explicit ResampleDegradeAugmentation(const augment_support::CallArgs& args = {});

  augment_support::AugmentResult apply(const cv::Mat& image, Json bboxes,
                                       std::string_view bbox_format = "coco") const override;
  const Json& scale_min() const { return scale_min_; }
  const Json& scale_max() const { return scale_max_; }
  const Json& scale_range() const { return scale_range_; }
  const augment_transforms::Compose& transform() const { return *transform_; }

 private:
  // scale_range_ is the two-element array [scale_min_, scale_max_] built in the constructor; Json
  // fields let any value type pass through to the transform.
  Json scale_min_, scale_max_, scale_range_;
  std::unique_ptr<augment_transforms::Compose> transform_;
};

}  // namespace orvane_data_processing::resample_degrade
