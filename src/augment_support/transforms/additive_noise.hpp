#pragma once
// Adds noise of a chosen distribution: one value per channel, per pixel, or per pixel shared by the
// channels.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class AdditiveNoise final : public Transform {
 public:
  static const Declaration& declaration();
  explicit AdditiveNoise(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  enum class Kind { Uniform, Gaussian, Laplace, Beta };
  enum class Spatial { Constant, PerPixel, Shared };
  Kind kind_ = Kind::Uniform;
  Spatial spatial_ = Spatial::Constant;
  std::vector<Range> ranges_;
  Range mean_{}, spread_{}, alpha_{}, beta_{};
  double approximation_ = 1.0;
};

}  // namespace orvane_data_processing::augment_transforms
