/*
 * Gives each transform that cannot work here a class that fails with a fixed reason. refusal maps
 * a kind to its class name and reason, and declaration uses them for the registered name and the
 * help text. Both the constructor and apply throw through refuse, so construction always fails.
 */
#include "augment_support/transforms/refused_transforms.hpp"

#include "augment_support/transforms/warp_settings.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

struct Refusal {
  const char* class_name;
  const char* reason;
};

constexpr Refusal refusal(RefusedKind kind) {
  switch (kind) {
    case RefusedKind::FDA:
      return {"FDA", "it needs reference images, which JSON parameters cannot carry"};
    case RefusedKind::HistogramMatching:
      return {"HistogramMatching", "it needs reference images, which JSON parameters cannot carry"};
    case RefusedKind::PixelDistributionAdaptation:
      return {"PixelDistributionAdaptation",
              "it needs reference images, which JSON parameters cannot carry"};
    case RefusedKind::TemplateTransform:
      return {"TemplateTransform", "it needs template images, which JSON parameters cannot carry"};
    case RefusedKind::Lambda:
      return {"Lambda", "it needs code, which JSON parameters cannot carry"};
    case RefusedKind::MaskDropout:
      return {"MaskDropout", "it needs masks, and no item here has them"};
    case RefusedKind::RandomCropNearBBox:
      return {"RandomCropNearBBox",
              "it needs a cropping box with each call, which the composed call never carries"};
    case RefusedKind::Normalize:
      return {"Normalize",
              "it makes floating-point images, while every result is saved as an 8-bit JPEG"};
    case RefusedKind::ToFloat:
      return {"ToFloat",
              "it makes floating-point images, while every result is saved as an 8-bit JPEG"};
    case RefusedKind::FromFloat:
      return {"FromFloat", "it expects floating-point images, while every image here is 8-bit RGB"};
  }
  // Reached only for a value outside the listed kinds.
  return {"?", "?"};
}

// Stands where the base is built, so the refusal comes before any keyword
// is bound: a caller sees the reason, not a complaint about a parameter.
[[noreturn]] void refuse(RefusedKind kind) {
  const Refusal r = refusal(kind);
  throw ValueError(std::string(r.class_name) + " cannot be used here: " + r.reason);
}

}  // namespace

template <RefusedKind Kind>
const Declaration& Refused<Kind>::declaration() {
  // Building the declaration does not call refuse, so the name and the help text can still be read
  // even though construction fails.
  static const Declaration declaration{refusal(Kind).class_name,
                                       {probability_param(1.0)},
                                       std::string("Refused: ") + refusal(Kind).reason + "."};
  return declaration;
}

template <RefusedKind Kind>
Refused<Kind>::Refused(const Json& keywords) : Transform((refuse(Kind), declaration()), keywords) {}

template <RefusedKind Kind>
cv::Mat Refused<Kind>::apply(const cv::Mat&, std::vector<Box>&) const {
  // refuse is [[noreturn]], so the missing return value is fine here.
  refuse(Kind);
}

// The member definitions live only in this file, so other files can link only against these
// explicitly instantiated kinds; a new kind needs a line here and a case in refusal.
template class Refused<RefusedKind::FDA>;
template class Refused<RefusedKind::HistogramMatching>;
template class Refused<RefusedKind::PixelDistributionAdaptation>;
template class Refused<RefusedKind::TemplateTransform>;
template class Refused<RefusedKind::Lambda>;
template class Refused<RefusedKind::MaskDropout>;
template class Refused<RefusedKind::RandomCropNearBBox>;
template class Refused<RefusedKind::Normalize>;
template class Refused<RefusedKind::ToFloat>;
template class Refused<RefusedKind::FromFloat>;

}  // namespace orvane_data_processing::augment_transforms
