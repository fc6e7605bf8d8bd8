#pragma once
// Pads the image up to a minimum size or to a multiple of a divisor.

#include <vector>

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class PadIfNeeded final : public Transform {
 public:
  static const Declaration& declaration();
  explicit PadIfNeeded(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  enum class Position { Center, TopLeft, TopRight, BottomLeft, BottomRight, Random };
  int min_height_ = 0, min_width_ = 0;
  int height_divisor_ = 0, width_divisor_ = 0;
  Position position_ = Position::Center;
  WarpSettings warp_;
};

}  // namespace orvane_data_processing::augment_transforms
