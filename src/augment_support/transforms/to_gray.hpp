#pragma once
// A gray image in three equal channels, by one of several gray conversions.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class ToGray final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ToGray(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  enum class Method { WeightedAverage, FromLab, Desaturation, Average, Max, Pca };
  Method method_ = Method::WeightedAverage;
};

}  // namespace orvane_data_processing::augment_transforms
