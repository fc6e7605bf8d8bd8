#include "augment_support/transforms/registry.hpp"

#include "augment_support/transforms/affine.hpp"
#include "augment_support/transforms/at_least_one_bbox_random_crop.hpp"
#include "augment_support/transforms/bbox_safe_random_crop.hpp"
#include "augment_support/transforms/blur.hpp"
#include "augment_support/transforms/center_crop.hpp"
#include "augment_support/transforms/channel_dropout.hpp"
#include "augment_support/transforms/chroma_jitter.hpp"
#include "augment_support/transforms/coarse_dropout.hpp"
#include "augment_support/transforms/constrained_coarse_dropout.hpp"
#include "augment_support/transforms/crop.hpp"
#include "augment_support/transforms/crop_and_pad.hpp"
#include "augment_support/transforms/crop_non_empty_mask_if_exists.hpp"
#include "augment_support/transforms/d4.hpp"
#include "augment_support/transforms/downscale.hpp"
#include "augment_support/transforms/elastic_transform.hpp"
#include "augment_support/transforms/erasing.hpp"
#include "augment_support/transforms/frequency_masking.hpp"
#include "augment_support/transforms/gauss_noise.hpp"
#include "augment_support/transforms/grid_distortion.hpp"
#include "augment_support/transforms/grid_dropout.hpp"
#include "augment_support/transforms/grid_elastic_deform.hpp"
#include "augment_support/transforms/hue_saturation_value.hpp"
#include "augment_support/transforms/image_compression.hpp"
#include "augment_support/transforms/longest_max_size.hpp"
#include "augment_support/transforms/mirror_flip.hpp"
#include "augment_support/transforms/optical_distortion.hpp"
#include "augment_support/transforms/pad.hpp"
#include "augment_support/transforms/pad_if_needed.hpp"
#include "augment_support/transforms/perspective.hpp"
#include "augment_support/transforms/piecewise_affine.hpp"
#include "augment_support/transforms/pixel_dropout.hpp"
#include "augment_support/transforms/posterize.hpp"
#include "augment_support/transforms/random_crop.hpp"
#include "augment_support/transforms/random_crop_from_borders.hpp"
#include "augment_support/transforms/random_fog.hpp"
#include "augment_support/transforms/random_grid_shuffle.hpp"
#include "augment_support/transforms/random_lens_flare.hpp"
#include "augment_support/transforms/random_rain.hpp"
#include "augment_support/transforms/random_resized_crop.hpp"
#include "augment_support/transforms/random_rotate_90.hpp"
#include "augment_support/transforms/random_scale.hpp"
#include "augment_support/transforms/random_shadow.hpp"
#include "augment_support/transforms/random_sized_bbox_safe_crop.hpp"
#include "augment_support/transforms/random_sized_crop.hpp"
#include "augment_support/transforms/random_snow.hpp"
#include "augment_support/transforms/random_tone_adjust.hpp"
#include "augment_support/transforms/refused_transforms.hpp"
#include "augment_support/transforms/resize.hpp"
#include "augment_support/transforms/rotate.hpp"
#include "augment_support/transforms/safe_rotate.hpp"
#include "augment_support/transforms/salt_and_pepper.hpp"
#include "augment_support/transforms/sensor_noise.hpp"
#include "augment_support/transforms/shift_scale_rotate.hpp"
#include "augment_support/transforms/smallest_max_size.hpp"
#include "augment_support/transforms/thin_plate_spline.hpp"
#include "augment_support/transforms/time_masking.hpp"
#include "augment_support/transforms/time_reverse.hpp"
#include "augment_support/transforms/transpose.hpp"
#include "augment_support/transforms/vertical_flip.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

struct Entry {
  const Declaration& (*declaration)();
  std::unique_ptr<Transform> (*create)(const Json& keywords);
};

template <typename T>
Entry entry() {
  return {&T::declaration, [](const Json& keywords) -> std::unique_ptr<Transform> {
            return std::make_unique<T>(keywords);
          }};
}

// One line per transform.
const std::vector<Entry>& entries() {
  static const std::vector<Entry> list = {
      entry<Affine>(),
      entry<AtLeastOneBBoxRandomCrop>(),
      entry<BBoxSafeRandomCrop>(),
      entry<Blur>(),
      entry<CenterCrop>(),
      entry<ChannelDropout>(),
      entry<ChromaJitter>(),
      entry<CoarseDropout>(),
      entry<ConstrainedCoarseDropout>(),
      entry<Crop>(),
      entry<CropAndPad>(),
      entry<CropNonEmptyMaskIfExists>(),
      entry<D4>(),
      entry<Downscale>(),
      entry<ElasticTransform>(),
      entry<Erasing>(),
      entry<FDA>(),
      entry<FrequencyMasking>(),
      entry<FromFloat>(),
      entry<GaussNoise>(),
      entry<GridDistortion>(),
      entry<GridDropout>(),
      entry<GridElasticDeform>(),
      entry<HistogramMatching>(),
      entry<HueSaturationValue>(),
      entry<ImageCompression>(),
      entry<Lambda>(),
      entry<LongestMaxSize>(),
      entry<MaskDropout>(),
      entry<MirrorFlip>(),
      entry<Normalize>(),
      entry<OpticalDistortion>(),
      entry<Pad>(),
      entry<PadIfNeeded>(),
      entry<Perspective>(),
      entry<PiecewiseAffine>(),
      entry<PixelDistributionAdaptation>(),
      entry<PixelDropout>(),
      entry<Posterize>(),
      entry<RandomCrop>(),
      entry<RandomCropFromBorders>(),
      entry<RandomCropNearBBox>(),
      entry<RandomFog>(),
      entry<RandomGridShuffle>(),
      entry<RandomLensFlare>(),
      entry<RandomRain>(),
      entry<RandomResizedCrop>(),
      entry<RandomRotate90>(),
      entry<RandomScale>(),
      entry<RandomShadow>(),
      entry<RandomSizedBBoxSafeCrop>(),
      entry<RandomSizedCrop>(),
      entry<RandomSnow>(),
      entry<RandomToneAdjust>(),
      entry<Resize>(),
      entry<Rotate>(),
      entry<SafeRotate>(),
      entry<SaltAndPepper>(),
      entry<SensorNoise>(),
      entry<ShiftScaleRotate>(),
      entry<SmallestMaxSize>(),
      entry<TemplateTransform>(),
      entry<ThinPlateSpline>(),
      entry<TimeMasking>(),
      entry<TimeReverse>(),
      entry<ToFloat>(),
      entry<Transpose>(),
      entry<VerticalFlip>(),
  };
  return list;
}

const Entry* find(std::string_view class_name) {
  for (const Entry& e : entries()) {
    if (e.declaration().class_name == class_name) return &e;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Transform> create_transform(std::string_view class_name, const Json& keywords) {
  const Entry* e = find(class_name);
  if (e == nullptr) throw KeyError(class_name);
  return e->create(keywords);
}

const Declaration* find_transform_declaration(std::string_view class_name) {
  const Entry* e = find(class_name);
  return e == nullptr ? nullptr : &e->declaration();
}

std::vector<std::string> transform_class_names() {
  std::vector<std::string> names;
  for (const Entry& e : entries()) names.push_back(e.declaration().class_name);
  return names;
}

}  // namespace orvane_data_processing::augment_transforms
