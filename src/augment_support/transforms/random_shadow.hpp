/*
 * Declares the shadow transform. Its constructor checks and stores the region fractions, the
 * shadow-count range, the polygon corner count and the darkening range, all of which apply reads.
 */
#pragma once
// Darkens random polygons inside a region of the image.

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomShadow final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomShadow(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  std::vector<double> roi_;
  long long shadows_low_ = 1, shadows_high_ = 2;
  int dimension_ = 5;
  Range intensity_{};
};

}  // namespace orvane_data_processing::augment_transforms
