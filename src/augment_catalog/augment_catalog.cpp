/*
 * Maps catalogue keys to transform classes of the transform library and builds a pipeline from a
 * request's configuration. build_augmentations resolves each class name in kCatalogue once, into
 * the table that AUGMENTATIONS returns. build_defaults parses kDefaults and checks each of its
 * keys against that table, for AUGMENTATIONS_CONFIG. get_augmentation_compose builds both tables
 * first. For each requested key it merges the caller's parameters over the defaults and creates
 * the transform by class name, then wraps all steps in a Compose with COCO boxes labelled by
 * "class_labels".
 */
#include "augment_catalog/augment_catalog.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "augment_support/transforms/declaration.hpp"
#include "augment_support/transforms/registry.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_catalog {

namespace transforms = augment_transforms;

namespace {

// One catalogue row: the key that requests use and the class name the transform library is asked
// for, both string literals with static lifetime.
struct NamedClass {
  const char* name;
  const char* class_name;
};

// Build order. A key is its class name in lower case with the words joined
// by underscores (an acronym is one word, a trailing number one more).
constexpr NamedClass kCatalogue[] = {
    {"additive_noise", "AdditiveNoise"},
    {"advanced_blur", "AdvancedBlur"},
    {"affine", "Affine"},
    {"at_least_one_bbox_random_crop", "AtLeastOneBBoxRandomCrop"},
    {"auto_contrast", "AutoContrast"},
    {"bbox_safe_random_crop", "BBoxSafeRandomCrop"},
    {"blur", "Blur"},
    {"center_crop", "CenterCrop"},
    {"channel_dropout", "ChannelDropout"},
    {"channel_shuffle", "ChannelShuffle"},
    {"chromatic_aberration", "ChromaticAberration"},
    {"clahe", "CLAHE"},
    {"coarse_dropout", "CoarseDropout"},
    {"chroma_jitter", "ChromaJitter"},
    {"constrained_coarse_dropout", "ConstrainedCoarseDropout"},
    {"crop", "Crop"},
    {"crop_and_pad", "CropAndPad"},
    {"crop_non_empty_mask_if_exists", "CropNonEmptyMaskIfExists"},
    {"d4", "D4"},
    {"defocus", "Defocus"},
    {"downscale", "Downscale"},
    {"elastic_transform", "ElasticTransform"},
    {"emboss", "Emboss"},
    {"equalize", "Equalize"},
    {"erasing", "Erasing"},
    {"fancy_pca", "FancyPCA"},
    {"fda", "FDA"},
    {"frequency_masking", "FrequencyMasking"},
    {"from_float", "FromFloat"},
    {"gauss_noise", "GaussNoise"},
    {"gaussian_blur", "GaussianBlur"},
    {"glass_blur", "GlassBlur"},
    {"grid_distortion", "GridDistortion"},
    {"grid_dropout", "GridDropout"},
    {"grid_elastic_deform", "GridElasticDeform"},
    {"he_stain", "HEStain"},
    {"histogram_matching", "HistogramMatching"},
    {"mirror_flip", "MirrorFlip"},
    {"hue_saturation_value", "HueSaturationValue"},
    {"illumination", "Illumination"},
    {"image_compression", "ImageCompression"},
    {"invert_img", "InvertImg"},
    {"sensor_noise", "SensorNoise"},
    {"lambda", "Lambda"},
    {"longest_max_size", "LongestMaxSize"},
    {"mask_dropout", "MaskDropout"},
    {"median_blur", "MedianBlur"},
    {"morphological", "Morphological"},
    {"motion_blur", "MotionBlur"},
    {"multiplicative_noise", "MultiplicativeNoise"},
    {"no_op", "NoOp"},
    {"normalize", "Normalize"},
    {"optical_distortion", "OpticalDistortion"},
    {"pad", "Pad"},
    {"pad_if_needed", "PadIfNeeded"},
    {"perspective", "Perspective"},
    {"piecewise_affine", "PiecewiseAffine"},
    {"pixel_distribution_adaptation", "PixelDistributionAdaptation"},
    {"pixel_dropout", "PixelDropout"},
    {"planckian_jitter", "PlanckianJitter"},
    {"plasma_tone_adjust", "PlasmaToneAdjust"},
    {"plasma_shadow", "PlasmaShadow"},
    {"posterize", "Posterize"},
    {"random_tone_adjust", "RandomToneAdjust"},
    {"random_crop", "RandomCrop"},
    {"random_crop_from_borders", "RandomCropFromBorders"},
    {"random_crop_near_bbox", "RandomCropNearBBox"},
    {"random_fog", "RandomFog"},
    {"random_gamma", "RandomGamma"},
    {"random_gravel", "RandomGravel"},
    {"random_grid_shuffle", "RandomGridShuffle"},
    {"random_rain", "RandomRain"},
    {"random_resized_crop", "RandomResizedCrop"},
    {"random_rotate_90", "RandomRotate90"},
    {"random_scale", "RandomScale"},
    {"random_shadow", "RandomShadow"},
    {"random_sized_bbox_safe_crop", "RandomSizedBBoxSafeCrop"},
    {"random_sized_crop", "RandomSizedCrop"},
    {"random_snow", "RandomSnow"},
    {"random_lens_flare", "RandomLensFlare"},
    {"random_tone_curve", "RandomToneCurve"},
    {"resize", "Resize"},
    {"rgb_shift", "RGBShift"},
    {"ringing_overshoot", "RingingOvershoot"},
    {"rotate", "Rotate"},
    {"safe_rotate", "SafeRotate"},
    {"salt_and_pepper", "SaltAndPepper"},
    {"sharpen", "Sharpen"},
    {"shift_scale_rotate", "ShiftScaleRotate"},
    {"shot_noise", "ShotNoise"},
    {"smallest_max_size", "SmallestMaxSize"},
    {"solarize", "Solarize"},
    {"spatter", "Spatter"},
    {"superpixels", "Superpixels"},
    {"template_transform", "TemplateTransform"},
    {"text_image", "TextImage"},
    {"thin_plate_spline", "ThinPlateSpline"},
    {"time_masking", "TimeMasking"},
    {"time_reverse", "TimeReverse"},
    {"to_float", "ToFloat"},
    {"to_gray", "ToGray"},
    {"to_rgb", "ToRGB"},
    {"to_sepia", "ToSepia"},
    {"transpose", "Transpose"},
    {"unsharp_mask", "UnsharpMask"},
    {"vertical_flip", "VerticalFlip"},
    {"zoom_blur", "ZoomBlur"},
};

// Whole numbers are integers and numbers with a point reals, as written
// here: transforms that take integers only see the kind they expect.
constexpr const char* kDefaults = R"({
  "planckian_jitter": {"factor": 0.1},
  "plasma_tone_adjust": {"brightness": 0.2, "contrast": 0.2},
  "plasma_shadow": {"shadow_dimension": 4, "shadow_roi": [0, 0, 1, 1]},
  "posterize": {"num_bits": 4},
  "random_tone_adjust": {"brightness_limit": 0.2, "contrast_limit": 0.2},
  "random_crop": {"height": 256, "width": 256},
  "random_crop_from_borders": {"crop_left": 0.1, "crop_right": 0.1, "crop_top": 0.1,
                               "crop_bottom": 0.1},
  "random_crop_near_bbox": {"max_part_shift": 0.3},
  "random_fog": {"fog_coef_lower": 0.3, "fog_coef_upper": 1},
  "random_gamma": {"gamma_limit": [80, 120]},
  "random_gravel": {"gravel_roi": [0, 0, 1, 1]},
  "random_grid_shuffle": {"grid": [3, 3]},
  "random_rain": {"drop_length": 20, "drop_width": 1, "drop_color": [200, 200, 200]},
  "random_resized_crop": {"height": 256, "width": 256, "scale": [0.8, 1.0]},
  "random_rotate_90": {"p": 0.5},
  "random_scale": {"scale_limit": 0.1},
  "random_shadow": {"shadow_roi": [0, 0.5, 1, 1], "num_shadows_lower": 1,
                    "num_shadows_upper": 2},
  "random_sized_bbox_safe_crop": {"height": 256, "width": 256, "erosion_rate": 0.0},
  "random_sized_crop": {"min_max_height": [256, 512], "height": 256, "width": 256},
  "random_snow": {"snow_point_lower": 0.1, "snow_point_upper": 0.3, "brightness_coef": 2.5},
  "random_lens_flare": {"flare_roi": [0, 0, 1, 0.5], "angle_lower": 0, "angle_upper": 1},
  "random_tone_curve": {"scale": 0.1},
  "resize": {"height": 256, "width": 256},
  "rgb_shift": {"r_shift_limit": 20, "g_shift_limit": 20, "b_shift_limit": 20},
  "ringing_overshoot": {"blur_limit": 7},
  "rotate": {"limit": 90},
  "safe_rotate": {"limit": 90},
  "salt_and_pepper": {"p": 0.5},
  "sharpen": {"alpha": [0.2, 0.5], "lightness": [0.5, 1.0]},
  "shift_scale_rotate": {"shift_limit": 0.0625, "scale_limit": 0.1, "rotate_limit": 45},
  "shot_noise": {"gauss": 10.0, "poisson": 10.0},
  "smallest_max_size": {"max_size": 1024},
  "solarize": {"threshold": 128},
  "spatter": {"mean": 0.65, "std": 0.3},
  "superpixels": {"p_replace": 0.1, "n_segments": 100},
  "template_transform": {"template": null},
  "text_image": {"text": "Sample", "font_size": 32},
  "thin_plate_spline": {"points_per_dim": 4},
  "time_masking": {"num_masks_min": 1, "num_masks_max": 5},
  "time_reverse": {"p": 0.5},
  "to_float": {"max_value": 255.0},
  "to_gray": {"p": 0.5},
  "to_rgb": {"p": 0.5},
  "to_sepia": {"p": 0.5},
  "transpose": {"p": 0.5},
  "unsharp_mask": {"blur_limit": [3, 7]},
  "vertical_flip": {"p": 0.5},
  "zoom_blur": {"max_factor": 1.4}
})";

// Entries keep kCatalogue's order; the first class name the library lacks throws Error, so one
// missing class fails the whole table rather than just its key.
AugmentationTable build_augmentations() {
  std::vector<CatalogueEntry> entries;
  entries.reserve(std::size(kCatalogue));
  for (const NamedClass& row : kCatalogue) {
    const transforms::Declaration* transform_class =
        transforms::find_transform_declaration(row.class_name);
    if (transform_class == nullptr) {
      throw Error(std::string("the transform catalogue names ") + row.class_name + " for '" +
                  row.name + "', which the transform library does not have");
    }
    // Only the declaration pointer from find_transform_declaration is stored; at dereferences it
    // later.
    entries.push_back({row.name, transform_class});
  }
  return AugmentationTable(std::move(entries));
}

// Parses the defaults text on first use; calling AUGMENTATIONS builds the class table first if
// needed, and a default key missing from that table throws rather than being ignored.
Json build_defaults() {
  Json defaults = parse_json(kDefaults);
  for (const auto& [name, keywords] : defaults.items()) {
    if (!AUGMENTATIONS().contains(name)) {
      throw Error("the transform catalogue has defaults for '" + name + "', which it lacks");
    }
  }
  return defaults;
}

}  // namespace

AugmentationTable::AugmentationTable(std::vector<CatalogueEntry> entries)
    : entries_(std::move(entries)) {}

// A linear scan with exact, case-sensitive comparison, so "Blur" is not the key "blur".
bool AugmentationTable::contains(std::string_view name) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [name](const CatalogueEntry& entry) { return entry.name == name; });
}

// The same scan as contains, but it returns the declaration; an unknown key throws KeyError with
// the name.
const transforms::Declaration& AugmentationTable::at(std::string_view name) const {
  for (const CatalogueEntry& entry : entries_) {
    if (entry.name == name) return *entry.transform_class;
  }
  throw KeyError(name);
}

const AugmentationTable& AUGMENTATIONS() {
  // Built on the first call, with thread-safe initialisation guaranteed by the language; if
  // build_augmentations throws, the table stays unbuilt and the next call tries again.
  static const AugmentationTable table = build_augmentations();
  return table;
}

const Json& AUGMENTATIONS_CONFIG() {
  // Follows the same rule as AUGMENTATIONS: built once on the first successful call and retried
  // after a throw.
  static const Json defaults = build_defaults();
  return defaults;
}

Json augmentation_defaults(std::string_view name) {
  const Json* defaults = find_key(AUGMENTATIONS_CONFIG(), name);
  // Returns a copy, so callers may change it; keys without defaults get an empty object.
  return defaults != nullptr ? *defaults : Json::object();
}

transforms::Compose get_augmentation_compose(const Json& augmentation_config) {
  // Both tables first: a library that lacks a class fails every call.
  const AugmentationTable& augmentations = AUGMENTATIONS();
  // Called only for its check of the default keys; the returned table is not needed here.
  AUGMENTATIONS_CONFIG();
  if (!augmentation_config.is_object()) {
    // A config that is not an object, e.g. a list of names, throws the argument type error naming
    // "dict".
    transforms::throw_argument_type_error("augmentation_config", "dict", augmentation_config);
  }
  std::vector<std::unique_ptr<transforms::Transform>> steps;
  // One slot per requested key, since each key becomes exactly one step.
  steps.reserve(augmentation_config.size());
  for (const auto& [name, params] : augmentation_config.items()) {
    // An unknown key gets an empty object here and only throws KeyError at the at call below, so a
    // non-dict parameter for an unknown key reports TypeError first.
    Json config = augmentation_defaults(name);
    // Null parameters mean the defaults alone, e.g. {"resize": null} builds Resize with height and
    // width 256.
    if (!params.is_null()) {
      if (!params.is_object()) {
        throw TypeError("the parameters of '" + name + "' must be a dict, not " +
                        transforms::json_type_name(params));
      }
      // Keys given override their defaults one by one and the rest stay, so {"random_crop":
      // {"height": 128}} yields height 128 and width 256.
      for (const auto& [key, value] : params.items()) config[key] = value;
    }
    const transforms::Declaration& transform_class = augmentations.at(name);
    // The transform is created from the class name, not the request key, using the merged config.
    steps.push_back(transforms::create_transform(transform_class.class_name, config));
  }
  // Steps run in the order the config's items are iterated; boxes are COCO [x_min, y_min, width,
  // height], with their labels taken from "class_labels".
  return transforms::Compose(std::move(steps), transforms::BboxParams{"coco", {"class_labels"}});
}

}  // namespace orvane_data_processing::augment_catalog
