/*
 * Checks a fixed crop size and the two mask options when the transform is built, then takes a
 * random crop of that size at apply time, with the boxes moving along. The mask options are only
 * checked to be lists of integers; apply never reads them.
 */
#include "augment_support/transforms/crop_non_empty_mask_if_exists.hpp"

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& CropNonEmptyMaskIfExists::declaration() {
  static const Declaration declaration{
      "CropNonEmptyMaskIfExists",
      {{"height", ParamKind::Any, nullptr, "height of the crop in pixels (required)"},
       {"width", ParamKind::Any, nullptr, "width of the crop in pixels (required)"},
       {"ignore_values", ParamKind::Any, nullptr,
        "mask values that count as empty (no masks here)"},
       {"ignore_channels", ParamKind::Any, nullptr,
        "mask channels that count as empty (no masks here)"},
       probability_param(1.0)},
      "Crops height x width where a mask is set; items carry no masks, so this is its fallback, "
      "a random crop."};
  return declaration;
}

CropNonEmptyMaskIfExists::CropNonEmptyMaskIfExists(const Json& keywords)
    : Transform(declaration(), keywords) {
  size_ = read_crop_size(*this);
  // Either option may be left out; if given, it must be a list in which every item is an integer.
  for (const char* name : {"ignore_values", "ignore_channels"}) {
    const Json& value = param(name);
    if (!value.is_null()) {
      require_list_argument(value, name);
      for (const Json& item : value) read_int(item, name);
    }
  }
}

cv::Mat CropNonEmptyMaskIfExists::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  // Default PadSettings leaves pad_if_needed false, so an image smaller than the crop on either
  // side throws instead of being padded.
  const cv::Mat source = fit_for_crop(image, size_, PadSettings{}, class_name(), boxes);
  return cut(source, random_placement(source.size(), size_), boxes);
}

}  // namespace orvane_data_processing::augment_transforms
