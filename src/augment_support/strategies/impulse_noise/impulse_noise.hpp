/*
 * Declares the salt-and-pepper strategy, which keeps the bound prob and owns the composition its
 * constructor builds.
 */
#pragma once
// Salt-and-pepper noise strategy.

#include <memory>

#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::impulse_noise {

class SaltAndPepperNoiseAugmentation final : public augment_support::ImageAugmentationStrategy {
 public:
  static const augment_support::Declaration& declaration();
  explicit SaltAndPepperNoiseAugmentation(const augment_support::CallArgs& args = {});

  augment_support::AugmentResult apply(const cv::Mat& image, Json bboxes,
                                       std::string_view bbox_format = "coco") const override;
  double prob() const { return prob_; }
  // Dereferences transform_, which must be non-null; the constructor assigns it from compose_of.
  const augment_transforms::Compose& transform() const { return *transform_; }

 private:
  // Overwritten by the bound prob in the constructor.
  double prob_ = 0.5;
  std::unique_ptr<augment_transforms::Compose> transform_;
};

}  // namespace orvane_data_processing::impulse_noise
