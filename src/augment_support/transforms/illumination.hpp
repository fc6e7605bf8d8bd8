#pragma once
// Lighting that falls off across the image: a linear gradient, a bright corner or a Gaussian spot.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Illumination final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Illumination(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  enum class Mode { Linear, Corner, Gaussian };
  enum class Effect { Brighten, Darken, Both };
  Mode mode_ = Mode::Linear;
  Effect effect_ = Effect::Both;
  Range intensity_{}, angle_{}, centre_{}, sigma_{};
};

}  // namespace orvane_data_processing::augment_transforms
