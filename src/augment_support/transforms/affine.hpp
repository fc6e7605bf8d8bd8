#pragma once
// A random affine warp about the image centre: scale, translation, rotation
// and shear, each a fixed value or a range, optionally per axis. Boxes
// follow. With `fit_output` the frame grows or shrinks to hold the whole
// warped image.

#include <optional>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class Affine final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Affine(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

  // A value per image axis, each drawn from its own range.
  struct AxisRanges {
    Range x{}, y{};
  };

 private:
  double draw_scale(const Range& range) const;

  AxisRanges scale_{}, shear_{}, translate_{};
  bool translate_in_pixels_ = false;
  Range rotate_{};
  WarpSettings warp_;
  BoxOutline outline_ = BoxOutline::Corners;
  bool fit_output_ = false, keep_ratio_ = false, balanced_scale_ = false;
};

}  // namespace orvane_data_processing::augment_transforms
