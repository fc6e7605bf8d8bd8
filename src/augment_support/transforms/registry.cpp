/*
 * Maps each transform's class name to its declaration and to a factory that builds it from keyword
 * JSON. Each transform type adds one Entry, made by the entry template, to a single list that is
 * built on first use. Every lookup scans that list in order and compares each declaration's
 * class_name with the requested name. create_transform builds a transform,
 * find_transform_declaration returns only its parameter table, and transform_class_names lists the
 * names. The refused transforms are entries like any other, so their names resolve and their
 * declarations can be read, but creating one ends in the ValueError their constructor throws.
 */
#include "augment_support/transforms/registry.hpp"

#include "augment_support/transforms/additive_noise.hpp"
#include "augment_support/transforms/advanced_blur.hpp"
#include "augment_support/transforms/affine.hpp"
#include "augment_support/transforms/at_least_one_bbox_random_crop.hpp"
#include "augment_support/transforms/auto_contrast.hpp"
#include "augment_support/transforms/bbox_safe_random_crop.hpp"
#include "augment_support/transforms/blur.hpp"
#include "augment_support/transforms/center_crop.hpp"
#include "augment_support/transforms/channel_dropout.hpp"
#include "augment_support/transforms/channel_shuffle.hpp"
#include "augment_support/transforms/chroma_jitter.hpp"
#include "augment_support/transforms/chromatic_aberration.hpp"
#include "augment_support/transforms/clahe.hpp"
#include "augment_support/transforms/coarse_dropout.hpp"
#include "augment_support/transforms/constrained_coarse_dropout.hpp"
#include "augment_support/transforms/crop.hpp"
#include "augment_support/transforms/crop_and_pad.hpp"
#include "augment_support/transforms/crop_non_empty_mask_if_exists.hpp"
#include "augment_support/transforms/d4.hpp"
#include "augment_support/transforms/defocus.hpp"
#include "augment_support/transforms/downscale.hpp"
#include "augment_support/transforms/elastic_transform.hpp"
#include "augment_support/transforms/emboss.hpp"
#include "augment_support/transforms/equalize.hpp"
#include "augment_support/transforms/erasing.hpp"
#include "augment_support/transforms/fancy_pca.hpp"
#include "augment_support/transforms/frequency_masking.hpp"
#include "augment_support/transforms/gauss_noise.hpp"
#include "augment_support/transforms/gaussian_blur.hpp"
#include "augment_support/transforms/glass_blur.hpp"
#include "augment_support/transforms/grid_distortion.hpp"
#include "augment_support/transforms/grid_dropout.hpp"
#include "augment_support/transforms/grid_elastic_deform.hpp"
#include "augment_support/transforms/he_stain.hpp"
#include "augment_support/transforms/hue_saturation_value.hpp"
#include "augment_support/transforms/illumination.hpp"
#include "augment_support/transforms/image_compression.hpp"
#include "augment_support/transforms/invert_img.hpp"
#include "augment_support/transforms/longest_max_size.hpp"
#include "augment_support/transforms/median_blur.hpp"
#include "augment_support/transforms/mesh_affine_warp.hpp"
#include "augment_support/transforms/mirror_flip.hpp"
#include "augment_support/transforms/morphological.hpp"
#include "augment_support/transforms/motion_blur.hpp"
#include "augment_support/transforms/multiplicative_noise.hpp"
#include "augment_support/transforms/no_op.hpp"
#include "augment_support/transforms/optical_distortion.hpp"
#include "augment_support/transforms/pad.hpp"
#include "augment_support/transforms/pad_if_needed.hpp"
#include "augment_support/transforms/perspective.hpp"
#include "augment_support/transforms/pixel_dropout.hpp"
#include "augment_support/transforms/planckian_jitter.hpp"
#include "augment_support/transforms/plasma_shadow.hpp"
#include "augment_support/transforms/plasma_tone_adjust.hpp"
#include "augment_support/transforms/posterize.hpp"
#include "augment_support/transforms/random_crop.hpp"
#include "augment_support/transforms/random_crop_from_borders.hpp"
#include "augment_support/transforms/random_fog.hpp"
#include "augment_support/transforms/random_gamma.hpp"
#include "augment_support/transforms/random_gravel.hpp"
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
#include "augment_support/transforms/random_tone_curve.hpp"
#include "augment_support/transforms/refused_transforms.hpp"
#include "augment_support/transforms/resize.hpp"
#include "augment_support/transforms/rgb_shift.hpp"
#include "augment_support/transforms/ringing_overshoot.hpp"
#include "augment_support/transforms/rotate.hpp"
#include "augment_support/transforms/safe_rotate.hpp"
#include "augment_support/transforms/salt_and_pepper.hpp"
#include "augment_support/transforms/sensor_noise.hpp"
#include "augment_support/transforms/sharpen.hpp"
#include "augment_support/transforms/shift_scale_rotate.hpp"
#include "augment_support/transforms/shot_noise.hpp"
#include "augment_support/transforms/smallest_max_size.hpp"
#include "augment_support/transforms/solarize.hpp"
#include "augment_support/transforms/spatter.hpp"
#include "augment_support/transforms/superpixels.hpp"
#include "augment_support/transforms/text_image.hpp"
#include "augment_support/transforms/thin_plate_spline.hpp"
#include "augment_support/transforms/time_masking.hpp"
#include "augment_support/transforms/time_reverse.hpp"
#include "augment_support/transforms/to_gray.hpp"
#include "augment_support/transforms/to_rgb.hpp"
#include "augment_support/transforms/to_sepia.hpp"
#include "augment_support/transforms/transpose.hpp"
#include "augment_support/transforms/unsharp_mask.hpp"
#include "augment_support/transforms/vertical_flip.hpp"
#include "augment_support/transforms/zoom_blur.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// Two plain function pointers per transform type and no other state, so the whole registry can be
// a constant table of these.
struct Entry {
  // Called on every probe of find rather than cached, so each type's declaration() runs once per
  // entry visited during a scan.
  const Declaration& (*declaration)();
  // Returns ownership to the caller. Any exception from the type's constructor passes straight
  // out, including the ValueError of a refused transform.
  std::unique_ptr<Transform> (*create)(const Json& keywords);
};

// T must have a static declaration() returning const Declaration& and a constructor taking const
// Json&. A type lacking either fails to compile here, not at lookup time.
template <typename T>
Entry entry() {
  // The lambda captures nothing, so it converts implicitly to the plain function pointer that
  // Entry::create holds. Adding a capture would break that conversion.
  return {&T::declaration, [](const Json& keywords) -> std::unique_ptr<Transform> {
            // make_unique<T> yields unique_ptr<T>, which the explicit return type converts to
            // unique_ptr<Transform>, so T must derive publicly from Transform.
            return std::make_unique<T>(keywords);
          }};
}

// One line per transform.
const std::vector<Entry>& entries() {
  // Built once, on the first call from any thread, under the rules for function-local statics, and
  // never changed afterwards. The entries run in ASCII order of the C++ type names, and
  // transform_class_names reports this same order. If a class name appeared twice, the later entry
  // could never be reached, because find stops at the first match.
  static const std::vector<Entry> list = {
      entry<AdditiveNoise>(),
      entry<AdvancedBlur>(),
      entry<Affine>(),
      entry<AtLeastOneBBoxRandomCrop>(),
      entry<AutoContrast>(),
      entry<BBoxSafeRandomCrop>(),
      entry<Blur>(),
      entry<CLAHE>(),
      entry<CenterCrop>(),
      entry<ChannelDropout>(),
      entry<ChannelShuffle>(),
      entry<ChromaJitter>(),
      entry<ChromaticAberration>(),
      entry<CoarseDropout>(),
      entry<ConstrainedCoarseDropout>(),
      entry<Crop>(),
      entry<CropAndPad>(),
      entry<CropNonEmptyMaskIfExists>(),
      entry<D4>(),
      entry<Defocus>(),
      entry<Downscale>(),
      entry<ElasticTransform>(),
      entry<Emboss>(),
      entry<Equalize>(),
      entry<Erasing>(),
      entry<FDA>(),
      entry<FancyPCA>(),
      entry<FrequencyMasking>(),
      entry<FromFloat>(),
      entry<GaussNoise>(),
      entry<GaussianBlur>(),
      entry<GlassBlur>(),
      entry<GridDistortion>(),
      entry<GridDropout>(),
      entry<GridElasticDeform>(),
      entry<HEStain>(),
      entry<HistogramMatching>(),
      entry<HueSaturationValue>(),
      entry<Illumination>(),
      entry<ImageCompression>(),
      entry<InvertImg>(),
      entry<Lambda>(),
      entry<LongestMaxSize>(),
      entry<MaskDropout>(),
      entry<MedianBlur>(),
      entry<MirrorFlip>(),
      entry<Morphological>(),
      entry<MotionBlur>(),
      entry<MultiplicativeNoise>(),
      entry<NoOp>(),
      entry<Normalize>(),
      entry<OpticalDistortion>(),
      entry<Pad>(),
      entry<PadIfNeeded>(),
      entry<Perspective>(),
      entry<PiecewiseAffine>(),
      entry<PixelDistributionAdaptation>(),
      entry<PixelDropout>(),
      entry<PlanckianJitter>(),
      entry<PlasmaShadow>(),
      entry<PlasmaToneAdjust>(),
      entry<Posterize>(),
      entry<RGBShift>(),
      entry<RandomCrop>(),
      entry<RandomCropFromBorders>(),
      entry<RandomCropNearBBox>(),
      entry<RandomFog>(),
      entry<RandomGamma>(),
      entry<RandomGravel>(),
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
      entry<RandomToneCurve>(),
      entry<Resize>(),
      entry<RingingOvershoot>(),
      entry<Rotate>(),
      entry<SafeRotate>(),
      entry<SaltAndPepper>(),
      entry<SensorNoise>(),
      entry<Sharpen>(),
      entry<ShiftScaleRotate>(),
      entry<ShotNoise>(),
      entry<SmallestMaxSize>(),
      entry<Solarize>(),
      entry<Spatter>(),
      entry<Superpixels>(),
      entry<TemplateTransform>(),
      entry<TextImage>(),
      entry<ThinPlateSpline>(),
      entry<TimeMasking>(),
      entry<TimeReverse>(),
      entry<ToFloat>(),
      entry<ToGray>(),
      entry<ToRGB>(),
      entry<ToSepia>(),
      entry<Transpose>(),
      entry<UnsharpMask>(),
      entry<VerticalFlip>(),
      entry<ZoomBlur>(),
  };
  // Returned by reference, so callers iterate the one static vector without copying it.
  return list;
}

// Linear scan with an exact, case-sensitive comparison: "Resize" finds its entry while "resize"
// finds nothing. Every create or declaration lookup pays this cost again.
const Entry* find(std::string_view class_name) {
  for (const Entry& e : entries()) {
    if (e.declaration().class_name == class_name) return &e;
  }
  // Unknown and empty names both end here. Each caller decides whether a miss is an error or just
  // an answer.
  return nullptr;
}

}  // namespace

std::unique_ptr<Transform> create_transform(std::string_view class_name, const Json& keywords) {
  // Lookup happens before construction, so an unknown name fails before any keyword is looked at.
  const Entry* e = find(class_name);
  // The KeyError is built from the requested name exactly as the caller passed it.
  if (e == nullptr) throw KeyError(class_name);
  // The transform is only built here, not applied. Its constructor reads the keywords, so bad
  // keywords surface at this point.
  return e->create(keywords);
}

const Declaration* find_transform_declaration(std::string_view class_name) {
  // Unlike create_transform, a miss gives nullptr instead of an exception, so callers can use it
  // to probe names. Refused transforms also yield a declaration here, even though building them
  // fails.
  const Entry* e = find(class_name);
  return e == nullptr ? nullptr : &e->declaration();
}

std::vector<std::string> transform_class_names() {
  std::vector<std::string> names;
  // The names come from the declarations' class_name fields, not from the C++ type names in the
  // list. The vector is rebuilt on every call.
  for (const Entry& e : entries()) names.push_back(e.declaration().class_name);
  return names;
}

}  // namespace orvane_data_processing::augment_transforms
