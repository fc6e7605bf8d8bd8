/*
 * Declares a strategy that owns one transform composition and keeps the quality range as raw JSON;
 * apply maps an image and a box list to an AugmentResult.
 */
#pragma once
// Compression artefacts strategy: JPEG encoding at a quality drawn from a range.

#include <memory>

#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::codec_artifacts {

class CodecArtifactsAugmentation final : public augment_support::ImageAugmentationStrategy {
 public:
  static const augment_support::Declaration& declaration();
  explicit CodecArtifactsAugmentation(const augment_support::CallArgs& args = {});

  augment_support::AugmentResult apply(const cv::Mat& image, Json bboxes,
                                       std::string_view bbox_format = "coco") const override;
  const Json& quality_range() const { return quality_range_; }
  // Dereferences the owned pointer, so transform_ must be set before this is called.
  const augment_transforms::Compose& transform() const { return *transform_; }

 private:
  Json quality_range_;
  std::unique_ptr<augment_transforms::Compose> transform_;
};

}  // namespace orvane_data_processing::codec_artifacts
