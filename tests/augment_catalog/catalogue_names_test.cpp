// Every catalogue name built from its catalogue defaults (plus what a
// transform cannot do without) and applied with p 1 to a labelled 600 x 600
// image: the result is 8-bit RGB of the promised size, every box that
// remains lies inside it on its own object, and the ten refused names fail
// with the reason.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "augment_catalog/augment_catalog.hpp"
#include "augment_support/labelled_scene.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::augment_catalog::AUGMENTATIONS;
using odp::augment_catalog::get_augmentation_compose;
using odp::augment_testing::box_content;
using odp::augment_testing::labelled_scene;

namespace {

// Width and height of the labelled test scene, and the default expected result size.
constexpr int kSide = 600;

// One expectation per catalogue name. The result's width and height must lie between smallest and
// largest inclusive. A non-null refusal means building must throw ValueError instead.
struct Row {
  const char* name;
  Json params = Json::object();  // beyond the catalogue's defaults
  cv::Size smallest{kSide, kSide};
  cv::Size largest{kSide, kSide};
  const char* refusal = nullptr;  // the ValueError's text for a refused name
};

// An exact expected size. cv::Size takes width first, so center_crop's height 300 and width 200
// become {200, 300}.
Row sized(const char* name, Json params, cv::Size size) {
  return {name, std::move(params), size, size};
}

Row between(const char* name, Json params, cv::Size smallest, cv::Size largest) {
  return {name, std::move(params), smallest, largest};
}

// Refused rows keep zero sizes; they are never checked because building stops first.
Row refused(const char* name, const char* text) {
  return {name, Json::object(), {}, {}, text};
}

// Shared refusal endings; each is appended to the class name to give the full ValueError text.
constexpr const char* kReferenceImages =
    " cannot be used here: it needs reference images, which JSON parameters cannot carry";
constexpr const char* kFloatImages =
    " cannot be used here: it makes floating-point images, while every result is saved as an "
    "8-bit JPEG";

// Built once on first call. It must list names in catalogue order, because the test pairs row i
// with catalogue entry i. A plain row keeps the 600 x 600 scene size, while other rows state
// theirs. For example, crop from (100, 50) to (400, 350) gives 300 x 300. random_scale may give
// any square side from 540 to 660.
const std::vector<Row>& rows() {
  static const std::vector<Row> all = {
      {"additive_noise"},
      {"advanced_blur"},
      {"affine", {{"scale", {0.9, 1.1}}, {"rotate", {-30, 30}}}},
      sized("at_least_one_bbox_random_crop", {{"height", 200}, {"width", 300}}, {300, 200}),
      {"auto_contrast"},
      between("bbox_safe_random_crop", Json::object(), {1, 1}, {kSide, kSide}),
      {"blur"},
      sized("center_crop", {{"height", 300}, {"width", 200}}, {200, 300}),
      {"channel_dropout"},
      {"channel_shuffle"},
      {"chromatic_aberration"},
      {"clahe"},
      {"coarse_dropout"},
      {"chroma_jitter"},
      {"constrained_coarse_dropout"},
      sized("crop", {{"x_min", 100}, {"y_min", 50}, {"x_max", 400}, {"y_max", 350}}, {300, 300}),
      {"crop_and_pad", {{"percent", {-0.1, 0.1}}}},
      sized("crop_non_empty_mask_if_exists", {{"height", 300}, {"width", 300}}, {300, 300}),
      {"d4"},
      {"defocus"},
      {"downscale"},
      {"elastic_transform"},
      {"emboss"},
      {"equalize"},
      {"erasing"},
      {"fancy_pca"},
      refused("fda", kReferenceImages),
      {"frequency_masking"},
      refused("from_float",
              " cannot be used here: it expects floating-point images, while every image here is "
              "8-bit RGB"),
      {"gauss_noise"},
      {"gaussian_blur"},
      {"glass_blur"},
      {"grid_distortion"},
      {"grid_dropout"},
      {"grid_elastic_deform"},
      {"he_stain"},
      refused("histogram_matching", kReferenceImages),
      {"mirror_flip"},
      {"hue_saturation_value"},
      {"illumination"},
      {"image_compression"},
      {"invert_img"},
      {"sensor_noise"},
      refused("lambda", " cannot be used here: it needs code, which JSON parameters cannot carry"),
      sized("longest_max_size", Json::object(), {1024, 1024}),
      refused("mask_dropout", " cannot be used here: it needs masks, and no item here has them"),
      {"median_blur"},
      {"morphological"},
      {"motion_blur"},
      {"multiplicative_noise"},
      {"no_op"},
      refused("normalize", kFloatImages),
      {"optical_distortion"},
      {"pad"},
      sized("pad_if_needed", Json::object(), {1024, 1024}),
      {"perspective"},
      {"piecewise_affine"},
      refused("pixel_distribution_adaptation", kReferenceImages),
      {"pixel_dropout"},
      {"planckian_jitter"},
      {"plasma_tone_adjust"},
      {"plasma_shadow"},
      {"posterize"},
      {"random_tone_adjust"},
      sized("random_crop", Json::object(), {256, 256}),
      between("random_crop_from_borders", Json::object(), {480, 480}, {kSide, kSide}),
      refused("random_crop_near_bbox",
              " cannot be used here: it needs a cropping box with each call, which the composed "
              "call never carries"),
      {"random_fog"},
      {"random_gamma"},
      {"random_gravel"},
      {"random_grid_shuffle"},
      {"random_rain"},
      sized("random_resized_crop", Json::object(), {256, 256}),
      {"random_rotate_90"},
      between("random_scale", Json::object(), {540, 540}, {660, 660}),
      {"random_shadow"},
      sized("random_sized_bbox_safe_crop", Json::object(), {256, 256}),
      sized("random_sized_crop", Json::object(), {256, 256}),
      {"random_snow"},
      {"random_lens_flare"},
      {"random_tone_curve"},
      sized("resize", Json::object(), {256, 256}),
      {"rgb_shift"},
      {"ringing_overshoot"},
      {"rotate"},
      {"safe_rotate"},
      {"salt_and_pepper"},
      {"sharpen"},
      {"shift_scale_rotate"},
      {"shot_noise"},
      sized("smallest_max_size", Json::object(), {1024, 1024}),
      {"solarize"},
      {"spatter"},
      {"superpixels"},
      refused("template_transform",
              " cannot be used here: it needs template images, which JSON parameters cannot "
              "carry"),
      {"text_image"},
      {"thin_plate_spline"},
      {"time_masking"},
      {"time_reverse"},
      refused("to_float", kFloatImages),
      {"to_gray"},
      {"to_rgb"},
      {"to_sepia"},
      {"transpose"},
      {"unsharp_mask"},
      {"vertical_flip"},
      {"zoom_blur"},
  };
  return all;
}

// Inclusive on both ends, so a row with smallest equal to largest demands that exact size.
bool within(const cv::Size& size, const cv::Size& smallest, const cv::Size& largest) {
  return size.width >= smallest.width && size.height >= smallest.height &&
         size.width <= largest.width && size.height <= largest.height;
}

}  // namespace

TEST(CatalogueNames, EveryNameBuildsFromItsDefaultsOrSaysWhyNot) {
  // The table covers the catalogue, in its order.
  const auto& entries = AUGMENTATIONS().entries();
  // Row count and names must match the catalogue exactly, so a name added to the catalogue fails
  // here until it gets a row.
  ASSERT_EQ(rows().size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(rows()[i].name, entries[i].name);

  const auto scene = labelled_scene(kSide, kSide);
  int buildable = 0;
  for (std::size_t index = 0; index < rows().size(); ++index) {
    const Row& row = rows()[index];
    // The class name is looked up before the refusal branch because every refusal message starts
    // with it.
    const std::string class_name = AUGMENTATIONS().at(row.name).class_name;
    Json params = row.params;
    // p is set to 1 after the row's own params, so each transform always applies whatever the row
    // sets.
    params["p"] = 1.0;
    const Json config = {{row.name, params}};
    if (row.refusal != nullptr) {
      try {
        get_augmentation_compose(config);
        ADD_FAILURE() << row.name << " was built";
      } catch (const odp::ValueError& error) {
        EXPECT_EQ(error.what(), class_name + row.refusal);
      }
      continue;
    }
    ++buildable;
    // Seeding with the row index makes each row's random draws repeatable from run to run while
    // differing between rows.
    const odp::ScopedRandomSeed seed(index);
    const auto result = get_augmentation_compose(config)(scene.image, scene.boxes, scene.labels);
    const std::string where = std::string(row.name) + " " + params.dump();
    ASSERT_EQ(result.image.type(), CV_8UC3) << where;
    EXPECT_TRUE(within(result.image.size(), row.smallest, row.largest))
        << where << ": " << result.image.size();
    ASSERT_EQ(result.labels.size(), result.bboxes.size()) << where;
    // Boxes that come back unchanged, as from colour-only transforms, need only the labels
    // returned unchanged and in order.
    if (result.bboxes == scene.boxes) {
      // Untouched boxes: the labels are the given ones, in order.
      EXPECT_EQ(result.labels, scene.labels) << where;
      continue;
    }
    // Moved or cropped boxes must each keep a distinct label and lie within the image, up to 1e-9
    // of rounding. More than 30% of each box must be its own object and under 10% other objects.
    std::set<int> labels_seen;
    for (std::size_t i = 0; i < result.bboxes.size(); ++i) {
      const Json& box = result.bboxes[i];
      const int label = result.labels[i].get<int>();
      EXPECT_TRUE(labels_seen.insert(label).second) << where << ": label " << label << " twice";
      EXPECT_GE(box[0].get<double>(), 0) << where;
      EXPECT_GE(box[1].get<double>(), 0) << where;
      EXPECT_LE(box[0].get<double>() + box[2].get<double>(), result.image.cols + 1e-9) << where;
      EXPECT_LE(box[1].get<double>() + box[3].get<double>(), result.image.rows + 1e-9) << where;
      const auto content = box_content(result.image, box, label);
      EXPECT_GT(content.own, 0.3) << where << " box " << box.dump() << " label " << label;
      EXPECT_LT(content.others, 0.1) << where << " box " << box.dump() << " label " << label;
    }
  }
  // 97 is the table's rows less its ten refused names.
  EXPECT_EQ(buildable, 97);
}
