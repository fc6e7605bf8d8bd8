#pragma once
// Turns a random share of the pixels white (salt) or black (pepper).

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class SaltAndPepper final : public Transform {
 public:
  static const Declaration& declaration();
  explicit SaltAndPepper(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range amount_{}, salt_vs_pepper_{};
};

}  // namespace orvane_data_processing::augment_transforms
