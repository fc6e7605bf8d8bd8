#include "augment_support/transforms/registry.hpp"

#include "augment_support/transforms/blur.hpp"
#include "augment_support/transforms/chroma_jitter.hpp"
#include "augment_support/transforms/downscale.hpp"
#include "augment_support/transforms/gauss_noise.hpp"
#include "augment_support/transforms/hue_saturation_value.hpp"
#include "augment_support/transforms/image_compression.hpp"
#include "augment_support/transforms/mirror_flip.hpp"
#include "augment_support/transforms/posterize.hpp"
#include "augment_support/transforms/random_fog.hpp"
#include "augment_support/transforms/random_lens_flare.hpp"
#include "augment_support/transforms/random_rain.hpp"
#include "augment_support/transforms/random_shadow.hpp"
#include "augment_support/transforms/random_snow.hpp"
#include "augment_support/transforms/random_tone_adjust.hpp"
#include "augment_support/transforms/salt_and_pepper.hpp"
#include "augment_support/transforms/sensor_noise.hpp"
#include "augment_support/transforms/shift_scale_rotate.hpp"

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
      entry<Blur>(),
      entry<ChromaJitter>(),
      entry<Downscale>(),
      entry<GaussNoise>(),
      entry<HueSaturationValue>(),
      entry<ImageCompression>(),
      entry<MirrorFlip>(),
      entry<Posterize>(),
      entry<RandomFog>(),
      entry<RandomLensFlare>(),
      entry<RandomRain>(),
      entry<RandomShadow>(),
      entry<RandomSnow>(),
      entry<RandomToneAdjust>(),
      entry<SaltAndPepper>(),
      entry<SensorNoise>(),
      entry<ShiftScaleRotate>(),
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
