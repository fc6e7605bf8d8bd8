#pragma once
// Transforms that cannot work from keyword parameters on 8-bit RGB images:
// they need reference or template images, code, masks or a box with each
// call, or they make floating-point images that an 8-bit JPEG cannot hold.
// They stay registered under their names, so every configuration name
// resolves, and building one is a ValueError naming it and the reason.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

enum class RefusedKind {
  FDA,
  HistogramMatching,
  PixelDistributionAdaptation,
  TemplateTransform,
  Lambda,
  MaskDropout,
  RandomCropNearBBox,
  Normalize,
  ToFloat,
  FromFloat,
};

template <RefusedKind Kind>
class Refused final : public Transform {
 public:
  static const Declaration& declaration();
  // Always throws the ValueError.
  explicit Refused(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;
};

using FDA = Refused<RefusedKind::FDA>;
using HistogramMatching = Refused<RefusedKind::HistogramMatching>;
using PixelDistributionAdaptation = Refused<RefusedKind::PixelDistributionAdaptation>;
using TemplateTransform = Refused<RefusedKind::TemplateTransform>;
using Lambda = Refused<RefusedKind::Lambda>;
using MaskDropout = Refused<RefusedKind::MaskDropout>;
using RandomCropNearBBox = Refused<RefusedKind::RandomCropNearBBox>;
using Normalize = Refused<RefusedKind::Normalize>;
using ToFloat = Refused<RefusedKind::ToFloat>;
using FromFloat = Refused<RefusedKind::FromFloat>;

}  // namespace orvane_data_processing::augment_transforms
