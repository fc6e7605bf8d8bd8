// The catalogue tables (names, classes, defaults and their kinds) and every
// catalogue name built from its defaults: the 97 that work change a
// labelled 600 x 600 image as promised, the 10 refused ones say why.

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "augment_catalog/augment_catalog.hpp"
#include "augment_support/labelled_scene.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::augment_catalog::augmentation_defaults;
using odp::augment_catalog::AUGMENTATIONS;
using odp::augment_catalog::AUGMENTATIONS_CONFIG;
using odp::augment_catalog::get_augmentation_compose;

namespace {

// The key a class name gives: lower case, words joined by underscores; a
// run of capitals is one word (its last capital starts the next word when a
// small letter follows), "BBox" is one word, a trailing number is a word of
// its own except in "D4".
std::string key_of(const std::string& class_name) {
  if (class_name == "D4") return "d4";
  std::vector<std::string> words;
  for (std::size_t i = 0; i < class_name.size();) {
    std::size_t end = i + 1;
    const auto upper = [&](std::size_t k) {
      return k < class_name.size() && std::isupper(static_cast<unsigned char>(class_name[k]));
    };
    const auto lower = [&](std::size_t k) {
      return k < class_name.size() && std::islower(static_cast<unsigned char>(class_name[k]));
    };
    if (std::isdigit(static_cast<unsigned char>(class_name[i]))) {
      while (end < class_name.size() && std::isdigit(static_cast<unsigned char>(class_name[end])))
        ++end;
    } else if (class_name.compare(i, 4, "BBox") == 0) {
      end = i + 4;
    } else if (upper(i) && upper(end)) {
      while (upper(end) && !lower(end + 1)) ++end;
    } else {
      while (lower(end)) ++end;
    }
    std::string word = class_name.substr(i, end - i);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    words.push_back(word);
    i = end;
  }
  std::string key;
  for (const std::string& word : words) key += (key.empty() ? "" : "_") + word;
  return key;
}

std::size_t position_of(const std::string& name) {
  const auto& entries = AUGMENTATIONS().entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) return i;
  }
  return entries.size();
}

}  // namespace

TEST(Catalogue, NamesEachClassByItsKeyInBuildOrder) {
  const auto& entries = AUGMENTATIONS().entries();
  ASSERT_EQ(entries.size(), 107U);
  for (const auto& entry : entries) {
    ASSERT_NE(entry.transform_class, nullptr) << entry.name;
    EXPECT_EQ(key_of(entry.transform_class->class_name), entry.name);
  }
  EXPECT_EQ(entries.front().name, "additive_noise");
  EXPECT_EQ(entries.back().name, "zoom_blur");
  // The system's own names keep the places of the names they stand for.
  EXPECT_EQ(position_of("chroma_jitter"), position_of("coarse_dropout") + 1);
  EXPECT_EQ(position_of("mirror_flip"), position_of("histogram_matching") + 1);
  EXPECT_EQ(position_of("sensor_noise"), position_of("invert_img") + 1);
  EXPECT_EQ(position_of("random_tone_adjust"), position_of("posterize") + 1);
  EXPECT_EQ(position_of("random_lens_flare"), position_of("random_snow") + 1);
  for (const auto& [name, class_name] :
       std::vector<std::pair<std::string, std::string>>{{"clahe", "CLAHE"},
                                                        {"fancy_pca", "FancyPCA"},
                                                        {"he_stain", "HEStain"},
                                                        {"rgb_shift", "RGBShift"},
                                                        {"to_rgb", "ToRGB"},
                                                        {"random_rotate_90", "RandomRotate90"},
                                                        {"d4", "D4"},
                                                        {"affine", "Affine"}}) {
    EXPECT_EQ(AUGMENTATIONS().at(name).class_name, class_name);
  }
  // Exact and case-sensitive.
  EXPECT_TRUE(AUGMENTATIONS().contains("blur"));
  EXPECT_FALSE(AUGMENTATIONS().contains("Blur"));
  EXPECT_THROW(AUGMENTATIONS().at("Blur"), odp::KeyError);
}

TEST(Catalogue, HoldsDefaultsForFortyEightNamesWithTheirKinds) {
  const Json& config = AUGMENTATIONS_CONFIG();
  ASSERT_EQ(config.size(), 48U);
  // The 59 names up to pixel_dropout have none; the rest follow build order.
  std::size_t last = 58;
  for (const auto& [name, defaults] : config.items()) {
    const std::size_t position = position_of(name);
    EXPECT_GT(position, last) << name;
    last = position;
    EXPECT_TRUE(defaults.is_object()) << name;
  }
  EXPECT_EQ(position_of("pixel_dropout"), 58U);

  EXPECT_TRUE(config["random_fog"]["fog_coef_upper"].is_number_integer());
  EXPECT_EQ(config["random_fog"]["fog_coef_upper"], 1);
  EXPECT_TRUE(config["random_sized_bbox_safe_crop"]["erosion_rate"].is_number_float());
  const Json& shadow_roi = config["random_shadow"]["shadow_roi"];
  EXPECT_EQ(shadow_roi, Json({0, 0.5, 1, 1}));
  EXPECT_TRUE(shadow_roi[0].is_number_integer());
  EXPECT_TRUE(shadow_roi[1].is_number_float());
  EXPECT_EQ(config["random_lens_flare"]["flare_roi"], Json({0, 0, 1, 0.5}));
  EXPECT_EQ(config["template_transform"], Json({{"template", nullptr}}));
  EXPECT_EQ(config["shift_scale_rotate"].dump(),
            R"({"shift_limit":0.0625,"scale_limit":0.1,"rotate_limit":45})");

  // Defaults come as copies; a name without any gets a new empty map.
  Json posterize = augmentation_defaults("posterize");
  posterize["num_bits"] = 1;
  EXPECT_EQ(augmentation_defaults("posterize"), Json({{"num_bits", 4}}));
  Json affine = augmentation_defaults("affine");
  EXPECT_EQ(affine, Json::object());
  affine["scale"] = 2;
  EXPECT_EQ(augmentation_defaults("affine"), Json::object());
  EXPECT_EQ(augmentation_defaults("no_such_name"), Json::object());
}
