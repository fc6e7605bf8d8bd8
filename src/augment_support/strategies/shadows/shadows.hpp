/*
 * Declares the shadow strategy, which holds the composed region and owns the composition that
 * apply runs.
 */
#pragma once
// Shadow strategy: random shadows inside a region given as two pairs.

#include <memory>

#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::shadows {

class ShadowAugmentation final : public augment_support::ImageAugmentationStrategy {
 public:
  static const augment_support::Declaration& declaration();
  explicit ShadowAugmentation(const augment_support::CallArgs& args = {});

  augment_support::AugmentResult apply(const cv::Mat& image, Json bboxes,
                                       std::string_view bbox_format = "coco") const override;
  // Holds [left, top, right, bottom], taken element by element from shadow_roi_x and shadow_roi_y.
  const Json& shadows_roi() const { return shadows_roi_; }
  const augment_transforms::Compose& transform() const { return *transform_; }

 private:
  Json shadows_roi_;
  // Assigned in the constructor. transform() dereferences it without a check.
  std::unique_ptr<augment_transforms::Compose> transform_;
};

}  // namespace orvane_data_processing::shadows
