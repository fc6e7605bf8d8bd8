#pragma once
// Affine warp strategy: random shift, scale and rotation with the boxes moved along; OpenCV flags
// may be given by name.

#include <memory>

#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::affine_warp {

class AffineWarpAugmentation final : public augment_support::ImageAugmentationStrategy {
 public:
  static const augment_support::Declaration& declaration();
  explicit AffineWarpAugmentation(const augment_support::CallArgs& args = {});

  augment_support::AugmentResult apply(const cv::Mat& image, Json bboxes,
                                       std::string_view bbox_format = "coco") const override;
  double prob() const { return prob_; }
  const augment_transforms::Compose& transform() const { return *transform_; }

 private:
  double prob_ = 0.5;
  std::unique_ptr<augment_transforms::Compose> transform_;
};

}  // namespace orvane_data_processing::affine_warp

namespace orvane_data_processing::affine_warp {

// The OpenCV flag named by `strategy` ("cv2.INTER_CUBIC", "cv2.BORDER_WRAP",
// ...) as an integer, or null for a text that names none. Interpolation and
// border names share one table. TypeError when `strategy` is not text.
Json strat_map(const Json& strategy);

}  // namespace orvane_data_processing::affine_warp
