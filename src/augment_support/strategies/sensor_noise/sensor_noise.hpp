#pragma once
// Sensor noise strategy: camera noise with a hue jitter and an intensity drawn in ranges.

#include <memory>

#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::sensor_noise {

class SensorNoiseAugmentation final : public augment_support::ImageAugmentationStrategy {
 public:
  static const augment_support::Declaration& declaration();
  explicit SensorNoiseAugmentation(const augment_support::CallArgs& args = {});

  augment_support::AugmentResult apply(const cv::Mat& image, Json bboxes,
                                       std::string_view bbox_format = "coco") const override;
  const augment_transforms::Compose& transform() const { return *transform_; }

 private:
  std::unique_ptr<augment_transforms::Compose> transform_;
};

}  // namespace orvane_data_processing::sensor_noise
