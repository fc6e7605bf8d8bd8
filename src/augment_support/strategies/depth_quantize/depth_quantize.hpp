#pragma once
// Bit-depth quantisation strategy: keeps the top bit_depth bits of every value; deterministic, no
// transform.

#include <memory>

#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::depth_quantize {

class DepthQuantizeAugmentation final : public augment_support::ImageAugmentationStrategy {
 public:
  static const augment_support::Declaration& declaration();
  explicit DepthQuantizeAugmentation(const augment_support::CallArgs& args = {});

  augment_support::AugmentResult apply(const cv::Mat& image, Json bboxes,
                                       std::string_view bbox_format = "coco") const override;
  long long bit_depth() const { return bit_depth_; }
  double prob() const { return prob_; }

 private:
  long long bit_depth_ = 4;
  double prob_ = 1.0;
};

}  // namespace orvane_data_processing::depth_quantize
