// The compose builder: defaults overlaid by the caller's parameters without
// touching the catalogue, configuration order kept, names and arguments
// refused as the callers expect, exact boxes through the geometric steps,
// and one composed transform shared by ten threads.

#include <gtest/gtest.h>

#include <atomic>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "augment_catalog/augment_catalog.hpp"
#include "augment_support/labelled_scene.hpp"
#include "augment_support/test_images.hpp"
#include "augment_support/transforms/registry.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::augment_catalog::AUGMENTATIONS_CONFIG;
using odp::augment_catalog::get_augmentation_compose;
using odp::augment_testing::pattern_image;
using odp::augment_testing::same_pixels;

namespace {

// Tests get_augmentation_compose, which turns a JSON object mapping catalogue names to parameter
// objects into one composed transform. Each entry's parameters are overlaid on a copy of the
// defaults from AUGMENTATIONS_CONFIG, steps keep the object's key order, and bad names, non-object
// configurations or bad parameters raise KeyError, TypeError or ValueError. A composed transform
// is called with an image and, optionally, boxes and labels, and the returned image, bboxes and
// labels are checked against worked coordinates. The last test calls one compose from ten threads
// at once.
Json config_of(const std::string& name, Json params) {
  Json config = Json::object();
  config[name] = std::move(params);
  return config;
}

// Returns the key that a KeyError carried, or a marker string when building succeeds, so each
// check compares one string. Any other exception type escapes and fails the test.
std::string key_error_of(const Json& config) {
  try {
    get_augmentation_compose(config);
  } catch (const odp::KeyError& error) {
    return error.key();
  }
  return "(no KeyError)";
}

}  // namespace

TEST(ComposeBuilder, OverlaysTheCallersParametersOnACopyOfTheDefaults) {
  // An empty object yields no steps but still carries the box settings: coco boxes (x, y, width,
  // height, as the box tests below use) with labels passed under class_labels.
  const auto empty = get_augmentation_compose(Json::object());
  EXPECT_EQ(empty.size(), 0U);
  EXPECT_EQ(empty.bbox_params().format, "coco");
  EXPECT_EQ(empty.bbox_params().label_fields, std::vector<std::string>{"class_labels"});

  // In turn: nothing, no value, a parameter of the caller's, nothing again.
  const std::pair<Json, int> posterize[] = {
      {Json::object(), 4}, {Json(nullptr), 4}, {Json{{"num_bits", 2}}, 2}, {Json::object(), 4}};
  // Null parameters act like an empty object. The fourth run repeats the first after a caller's
  // num_bits of 2, so getting 4 again shows that the overlay went onto a copy. The catalogue check
  // after the loop confirms that the default itself was not rewritten.
  for (const auto& [params, bits] : posterize) {
    const auto compose = get_augmentation_compose(config_of("posterize", params));
    ASSERT_EQ(compose.size(), 1U);
    EXPECT_EQ(compose[0].class_name(), "Posterize");
    EXPECT_EQ(compose[0].param("num_bits"), bits) << params.dump();
  }
  EXPECT_EQ(AUGMENTATIONS_CONFIG()["posterize"], Json({{"num_bits", 4}}));

  // Only height is given, so the merge is key by key: height becomes 128 and width keeps its
  // catalogue default of 256, instead of the whole default object being replaced.
  const auto crop = get_augmentation_compose(config_of("random_crop", {{"height", 128}}));
  EXPECT_EQ(crop[0].param("height"), 128);
  EXPECT_EQ(crop[0].param("width"), 256);

  // No defaults: the transform gets only what the caller gives.
  const auto affine = get_augmentation_compose(config_of("affine", {{"scale", 1.1}}));
  // The step is compared with an Affine built straight from the registry with the same arguments,
  // so any added or changed parameter would show.
  EXPECT_EQ(affine[0].params(),
            odp::augment_transforms::create_transform("Affine", {{"scale", 1.1}})->params());
}

TEST(ComposeBuilder, AppliesTheStepsInTheConfigurationsOrder) {
  const Json mirror_then_blur = {{"mirror_flip", Json::object()}, {"blur", {{"blur_limit", 5}}}};
  const Json blur_then_mirror = {{"blur", {{"blur_limit", 5}}}, {"mirror_flip", Json::object()}};
  // The two objects differ only in key order. Sorting the names alphabetically would put Blur
  // first in both, so the builder must follow the object's own order.
  const auto first = get_augmentation_compose(mirror_then_blur);
  const auto second = get_augmentation_compose(blur_then_mirror);
  EXPECT_EQ(first[0].class_name(), "MirrorFlip");
  EXPECT_EQ(first[1].class_name(), "Blur");
  EXPECT_EQ(second[0].class_name(), "Blur");
  EXPECT_EQ(second[1].class_name(), "MirrorFlip");

  // Resizing then cropping is not cropping then resizing.
  const cv::Mat image = pattern_image(600, 600);
  const Json resize = {{"height", 100}, {"width", 100}};
  const Json crop = {{"height", 50}, {"width", 50}};
  // Worked sizes: 600x600 resized to 100x100 and then centre-cropped gives 50x50. Centre-cropping
  // to 50x50 first and then resizing gives 100x100, so the final size is set by the last step.
  const auto small_crop = get_augmentation_compose({{"resize", resize}, {"center_crop", crop}});
  const auto resized_crop = get_augmentation_compose({{"center_crop", crop}, {"resize", resize}});
  EXPECT_EQ(small_crop(image).image.size(), cv::Size(50, 50));
  EXPECT_EQ(resized_crop(image).image.size(), cv::Size(100, 100));
}

TEST(ComposeBuilder, RefusesWhatIsNotAConfiguration) {
  // Names must match the lowercase catalogue keys exactly: the class name Blur and a misspelling
  // are both refused, and the KeyError carries the name as given.
  EXPECT_EQ(key_error_of({{"Blur", Json::object()}}), "Blur");
  EXPECT_EQ(key_error_of({{"bulr", Json::object()}}), "bulr");
  // The names before a bad one are built and thrown away; the error is the same.
  EXPECT_EQ(key_error_of({{"blur", Json::object()}, {"mirror_flp", nullptr}}), "mirror_flp");

  // An array of objects, null, a string and a number are each refused with a TypeError. Its
  // message names augmentation_config, the expected dict and the type actually given, as
  // json_type_name reports it.
  for (const Json& not_a_map :
       {Json::array({{{"blur", Json::object()}}}), Json(nullptr), Json("blur"), Json(3)}) {
    try {
      get_augmentation_compose(not_a_map);
      ADD_FAILURE() << not_a_map.dump() << " was taken";
    } catch (const odp::TypeError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find("augmentation_config"), std::string::npos) << text;
      EXPECT_NE(text.find("dict"), std::string::npos) << text;
      EXPECT_NE(text.find(odp::augment_transforms::json_type_name(not_a_map)), std::string::npos)
          << text;
    }
  }
  // An entry's parameters must be an object or null, so an array is a TypeError before any
  // transform is built.
  EXPECT_THROW(get_augmentation_compose(config_of("blur", Json::array({5}))), odp::TypeError);
  // The transforms' own errors pass on unchanged.
  EXPECT_THROW(get_augmentation_compose(config_of("posterize", {{"num_bits", 9}})),
               odp::ValueError);
  // An out-of-range value (num_bits 9) comes back as ValueError, while an unknown parameter name
  // comes back as TypeError.
  EXPECT_THROW(get_augmentation_compose(config_of("blur", {{"blur_radius", 3}})), odp::TypeError);
}

TEST(ComposeBuilder, FogSnowAndShadowTakeTheirCatalogueDefaultsButNotBothForms) {
  // Each expected value is what the built transform reports after an empty parameter object, so it
  // comes from the catalogue defaults. Giving those same parameter names explicitly is refused
  // with ValueError rather than overlaid.
  const std::tuple<const char*, const char*, Json> from_defaults[] = {
      {"random_fog", "fog_coef_range", {0.3, 1}},
      {"random_snow", "snow_point_range", {0.1, 0.3}},
      {"random_snow", "brightness_coeff", 2.5},
      {"random_shadow", "num_shadows_limit", {1, 2}},
  };
  for (const auto& [name, param, expected] : from_defaults) {
    const auto compose = get_augmentation_compose(config_of(name, Json::object()));
    EXPECT_EQ(compose[0].param(param), expected) << name;
  }
  const std::pair<const char*, Json> both_forms[] = {
      {"random_fog", {{"fog_coef_range", {0.1, 0.2}}}},
      {"random_snow", {{"snow_point_range", {0.1, 0.2}}}},
      {"random_snow", {{"brightness_coeff", 2.0}}},
      {"random_shadow", {{"num_shadows_limit", {1, 3}}}},
  };
  for (const auto& [name, params] : both_forms) {
    EXPECT_THROW(get_augmentation_compose(config_of(name, params)), odp::ValueError)
        << name << " " << params.dump();
  }
}

TEST(ComposeBuilder, MovesBoxesExactlyThroughTheGeometricSteps) {
  // A 600 x 600 image: box [60, 30, 120, 90] (x, y, width, height).
  const cv::Mat image = pattern_image(600, 600);
  const Json box = {60, 30, 120, 90};
  struct Case {
    const char* name;
    Json params;
    Json expected;
    cv::Size size;
  };
  // Worked cases on a 600x600 image with box [60, 30, 120, 90]. Transpose swaps x with y and width
  // with height. A vertical flip gives y = 600 - 30 - 90 = 480. The crop subtracts its origin (60
  // - 50, 30 - 20) and leaves a 200-wide, 400-tall image. Padding shifts the box by 5 and 7 and
  // grows the image to 605 by 607. Resizing to width 150 and height 300 scales x by 0.25 and y by
  // 0.5, giving [15, 15, 30, 45].
  const Case cases[] = {
      {"transpose", {{"p", 1.0}}, {30, 60, 90, 120}, {600, 600}},
      {"vertical_flip", {{"p", 1.0}}, {60, 480, 120, 90}, {600, 600}},
      {"crop",
       {{"x_min", 50}, {"y_min", 20}, {"x_max", 250}, {"y_max", 420}},
       {10, 10, 120, 90},
       {200, 400}},
      {"pad", {{"padding", {5, 7, 0, 0}}}, {65, 37, 120, 90}, {605, 607}},
      {"resize", {{"height", 300}, {"width", 150}}, {15, 15, 30, 45}, {150, 300}},
  };
  for (const Case& c : cases) {
    const auto result =
        get_augmentation_compose(config_of(c.name, c.params))(image, Json{box}, Json{7});
    EXPECT_EQ(result.image.size(), c.size) << c.name;
    ASSERT_EQ(result.bboxes.size(), 1U) << c.name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(result.bboxes[0][i].get<double>(), c.expected[i].get<double>(), 1e-9) << c.name;
    }
    EXPECT_EQ(result.labels, Json({7})) << c.name;
  }

  // A quarter turn in either direction or a half turn: the box follows the turn
  // the image shows.
  const auto rotate = get_augmentation_compose(config_of("random_rotate_90", {{"p", 1.0}}));
  // The entry -1 stands for no turn. The other results follow from the 600x600 image.
  // Counter-clockwise: x becomes the old y (30), and y becomes 600 - 60 - 120 = 420. A half turn
  // gives 420 and 600 - 30 - 90 = 480. Clockwise: x becomes 600 - 30 - 90 = 480, and y becomes the
  // old x (60). Width and height swap on quarter turns.
  const std::pair<int, Json> turns[] = {{-1, {60, 30, 120, 90}},
                                        {cv::ROTATE_90_COUNTERCLOCKWISE, {30, 420, 90, 120}},
                                        {cv::ROTATE_180, {420, 480, 120, 90}},
                                        {cv::ROTATE_90_CLOCKWISE, {480, 60, 90, 120}}};
  std::set<int> seen;
  for (int seed = 0; seed < 24; ++seed) {
    // Each seed fixes the random draw, so the loop goes through 24 separate outcomes and the final
    // count requires that all four turns appear among them.
    const odp::ScopedRandomSeed scoped(seed);
    const auto result = rotate(image, Json{box}, Json{7});
    for (const auto& [turn, expected] : turns) {
      cv::Mat turned;  // a new buffer: rotating into the image's own would change it
      if (turn >= 0) {
        cv::rotate(image, turned, turn);
      } else {
        // cv::Mat assignment shares the buffer, which is enough here because the untouched case is
        // only read.
        turned = image;
      }
      // The turn is identified by comparing pixels, so this relies on pattern_image looking
      // different under each turn. Otherwise one result could match two turns.
      if (!same_pixels(turned, result.image)) continue;
      seen.insert(turn);
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(result.bboxes[0][i].get<double>(), expected[i].get<double>(), 1e-9)
            << "turn " << turn;
      }
    }
  }
  EXPECT_EQ(seen.size(), 4U) << "every turn shows up in 24 draws";
}

TEST(ComposeBuilder, ACropDropsTheBoxItLeavesOutWithItsLabel) {
  const cv::Mat image = pattern_image(600, 600);
  // The crop keeps 0..300 on both axes. The box at 400 lies wholly outside and is dropped together
  // with label 1, while the other two lie inside and keep their coordinates because the crop
  // starts at the origin.
  const Json boxes = {{10, 10, 50, 50}, {400, 400, 50, 50}, {100, 100, 50, 50}};
  const auto result = get_augmentation_compose(
      config_of("crop", {{"x_min", 0}, {"y_min", 0}, {"x_max", 300}, {"y_max", 300}}))(
      image, boxes, Json{0, 1, 2});
  EXPECT_EQ(result.labels, Json({0, 2}));
  EXPECT_EQ(result.bboxes, Json({{10, 10, 50, 50}, {100, 100, 50, 50}}));
}

TEST(ComposeBuilder, OneComposedTransformServesTenThreads) {
  // random_crop to 200x200 fixes the output size whatever the earlier random steps do, and
  // mirror_flip with null parameters takes its defaults.
  const auto compose = get_augmentation_compose({
      {"shift_scale_rotate", {{"p", 1.0}}},
      {"random_crop", {{"height", 200}, {"width", 200}}},
      {"mirror_flip", nullptr},
      {"random_fog", Json::object()},
      {"gauss_noise", {{"p", 1.0}}},
  });
  const auto scene = odp::augment_testing::labelled_scene(300, 300);
  // Workers only count failures. The single expectation runs on the main thread after every worker
  // has joined.
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 10; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        // All ten threads call the same const compose on the same input, so shared mutable state
        // inside it could surface as a wrong size, type, label count or box position.
        const auto result = compose(scene.image, scene.boxes, scene.labels);
        bool ok = result.image.size() == cv::Size(200, 200) && result.image.type() == CV_8UC3 &&
                  result.labels.size() == result.bboxes.size();
        // Only the horizontal extent is checked: each box must start at or after 0 and end within
        // the 200-pixel width, with 1e-9 of slack for the floating-point sum.
        for (const Json& box : result.bboxes) {
          ok = ok && box[0].get<double>() >= 0 &&
               box[0].get<double>() + box[2].get<double>() <= 200 + 1e-9;
        }
        if (!ok) ++failures;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(failures.load(), 0);
}
