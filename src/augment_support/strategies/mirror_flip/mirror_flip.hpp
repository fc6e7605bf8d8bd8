#pragma once
// Mirror flip strategy (mirror_flip module): mirrors left to right; every box goes to the
// transform.

#include <memory>

#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::mirror_flip {

class MirrorFlipAugmentation final : public augment_support::ImageAugmentationStrategy {
 public:
  static const augment_support::Declaration& declaration();
  explicit MirrorFlipAugmentation(const augment_support::CallArgs& args = {});

  augment_support::AugmentResult apply(const cv::Mat& image, Json bboxes,
                                       std::string_view bbox_format = "coco") const override;
  double prob() const { return prob_; }
  const augment_transforms::Compose& transform() const { return *transform_; }

 private:
  double prob_ = 1.0;
  std::unique_ptr<augment_transforms::Compose> transform_;
};

}  // namespace orvane_data_processing::mirror_flip
