#pragma once
// Stripe masks as used on spectrograms: a random number of full-length
// stripes of random width across one axis of the image, filled. Time runs
// left to right (its stripes are columns), frequency top to bottom (rows).

#include <string_view>

#include "augment_support/transforms/declaration.hpp"
#include "augment_support/transforms/holes.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::augment_transforms {

class StripeMasks {
 public:
  enum class Axis { Columns, Rows };

  StripeMasks() = default;
  // Reads the widest stripe from `width_param`, the count from
  // "num_masks_min" and "num_masks_max" and the fill from "fill".
  StripeMasks(const Json& params, std::string_view width_param, Axis axis);

  // The declaration's parameters in order: the widest stripe, the counts,
  // the fill and p.
  static std::vector<ParamSpec> params(std::string_view width_param, long long widest,
                                       std::string_view width_doc);

  // A new image with the stripes drawn.
  cv::Mat apply(const cv::Mat& image) const;

 private:
  Axis axis_ = Axis::Columns;
  long long widest_ = 0;
  long long count_low_ = 1, count_high_ = 1;
  HoleFill fill_;
};

}  // namespace orvane_data_processing::augment_transforms
