/*
 * Declares the speckle strategy, which keeps its three bound parameters as plain doubles instead
 * of a composition and exposes each through a read accessor.
 */
#pragma once
// Speckle noise strategy: multiplicative Gaussian noise, computed directly.

#include <memory>

#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::speckle {

class SpeckleNoiseAugmentation final : public augment_support::ImageAugmentationStrategy {
 public:
  static const augment_support::Declaration& declaration();
  explicit SpeckleNoiseAugmentation(const augment_support::CallArgs& args = {});

  augment_support::AugmentResult apply(const cv::Mat& image, Json bboxes,
                                       std::string_view bbox_format = "coco") const override;
  double prob() const { return prob_; }
  double mean() const { return mean_; }
  double var() const { return var_; }

 private:
  // These match the declaration's defaults. The constructor overwrites all three from the bound
  // values, and apply never reads prob_.
  double prob_ = 1.0;
  double mean_ = 0.0;
  double var_ = 0.01;
};

}  // namespace orvane_data_processing::speckle
