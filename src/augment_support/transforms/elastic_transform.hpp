#pragma once
// Elastic deformation: every pixel moves along a random displacement field
// smoothed by a Gaussian; boxes follow the pixels they frame.

#include <vector>

#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class ElasticTransform final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ElasticTransform(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  // The smoothed field (CV_32FC2, pixels) at nodes of a grid covering `size`.
  cv::Mat displacement(cv::Size size) const;

  double alpha_ = 0, sigma_ = 0;
  bool approximate_ = false, same_dxdy_ = false, gaussian_noise_ = true;
  WarpSettings warp_;
};

}  // namespace orvane_data_processing::augment_transforms
