#pragma once
// Grid distortion: the image is cut into bands along each axis and every band
// is stretched or squeezed by its own random factor; boxes follow.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class GridDistortion final : public Transform {
 public:
  static const Declaration& declaration();
  explicit GridDistortion(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  // Band edges along an axis of `pixels`: on whole pixels in the output,
  // stretched in the source.
  void draw_bands(int pixels, std::vector<double>& output, std::vector<double>& source) const;

  int steps_ = 5;
  Range distort_{};
  bool normalized_ = true;
  WarpSettings warp_;
};

}  // namespace orvane_data_processing::augment_transforms
