/*
 * Declares the rain strategy, which keeps the assembled drop colour and owns the composition its
 * constructor builds.
 */
#pragma once
// Rain strategy: slanted drops of one colour given channel by channel.

#include <memory>

#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::rain {

class RainAugmentation final : public augment_support::ImageAugmentationStrategy {
 public:
  static const augment_support::Declaration& declaration();
  explicit RainAugmentation(const augment_support::CallArgs& args = {});

  augment_support::AugmentResult apply(const cv::Mat& image, Json bboxes,
                                       std::string_view bbox_format = "coco") const override;
  const Json& drop_color() const { return drop_color_; }
  const augment_transforms::Compose& transform() const { return *transform_; }

 private:
  // A three-element array of the red, green and blue arguments, the same value given to the
  // transform as drop_color.
  Json drop_color_;
  std::unique_ptr<augment_transforms::Compose> transform_;
};

}  // namespace orvane_data_processing::rain
