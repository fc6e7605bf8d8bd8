#pragma once
// Stain augmentation of H&E histology images: the haematoxylin and eosin amounts scaled and
// shifted.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class HEStain final : public Transform {
 public:
  static const Declaration& declaration();
  explicit HEStain(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  enum class Method { Preset, RandomPreset, Estimate };
  Method method_ = Method::RandomPreset;
  int preset_ = 0;
  Range scale_{}, shift_{};
  bool augment_background_ = false;
};

}  // namespace orvane_data_processing::augment_transforms
