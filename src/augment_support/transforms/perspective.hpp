#pragma once
// A random perspective warp: each corner of the image moves inward by a
// random amount and the quadrilateral they span is stretched back to a
// rectangle. Boxes follow.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class Perspective final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Perspective(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range scale_{};
  bool keep_size_ = true, fit_output_ = false;
  WarpSettings warp_;
};

}  // namespace orvane_data_processing::augment_transforms
