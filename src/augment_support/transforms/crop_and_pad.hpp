#pragma once
// Crops or pads each side of the image by pixels or shares of its size.

#include <array>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class CropAndPad final : public Transform {
 public:
  static const Declaration& declaration();
  explicit CropAndPad(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  // Per side (top, right, bottom, left): the range its amount is drawn from.
  std::array<Range, 4> sides_{};
  bool in_pixels_ = true;
  bool one_draw_ = false;  // one amount for every side
  WarpSettings warp_;
  bool keep_size_ = true;
  std::array<int, 4> draw_amounts(const cv::Size& image) const;
};

}  // namespace orvane_data_processing::augment_transforms
