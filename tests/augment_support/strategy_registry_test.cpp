// The engines' registry: its twenty rows, and every strategy keeping the
// tags that let augmented boxes find their annotations again.

#include "augment_support/strategy_registry.hpp"

#include <gtest/gtest.h>

#include "augment_support/test_images.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_support;

TEST(StrategyRegistry, TwentyRowsInRegistryOrder) {
  std::vector<std::string_view> names;
  for (const RegisteredStrategy& entry : strategy_registry()) {
    names.push_back(entry.name);
    EXPECT_EQ(entry.strategy_class->declaration().class_name, entry.class_name);
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{"blur",
                                                  "depth_quantize",
                                                  "tone_adjust",
                                                  "chroma_jitter",
                                                  "codec_artifacts",
                                                  "resample_degrade",
                                                  "grain_overlay",
                                                  "flip",
                                                  "fog",
                                                  "hsv",
                                                  "sensor_noise",
                                                  "dim_light",
                                                  "posterize",
                                                  "rain",
                                                  "affine_warp",
                                                  "impulse_noise",
                                                  "shadows",
                                                  "snow",
                                                  "speckle",
                                                  "lens_flare"}));
  EXPECT_EQ(find_registered_strategy("flip")->class_name, "MirrorFlipAugmentation");
  EXPECT_EQ(find_registered_strategy("Flip"), nullptr);
}

// Three concentric squares of sides 4, 12 and 24 around the centre of a
// 64 x 48 image, tagged 0, 1, 2. A mirror, or a rotation of up to 45 degrees
// with a scale of 0.9 to 1.1 and a small shift, keeps each inside the image
// and its side within [0.9, 1.56] of the original, so the three size ranges
// never overlap and a box's size tells which square it is.
TEST(StrategyRegistry, EveryStrategyKeepsEachBoxItsOwnTag) {
  const cv::Mat image = odp::augment_testing::pattern_image(48, 64);
  const double sides[] = {4, 12, 24};
  Json boxes = Json::array();
  for (int tag = 0; tag < 3; ++tag) {
    const double side = sides[tag];
    boxes.push_back({32 - side / 2, 24 - side / 2, side, side, tag});
  }
  for (const RegisteredStrategy& entry : strategy_registry()) {
    for (int run = 0; run < 3; ++run) {
      const AugmentResult result = entry.create()->apply(image, boxes, "coco");
      std::vector<bool> seen(3, false);
      for (const Json& box : result.bboxes) {
        ASSERT_TRUE(box.is_array() && box.size() == 5) << entry.name << ": " << box.dump();
        ASSERT_TRUE(box[4].is_number_integer()) << entry.name << ": " << box.dump();
        const int tag = box[4].get<int>();
        ASSERT_TRUE(tag >= 0 && tag < 3 && !seen[tag]) << entry.name << ": " << box.dump();
        seen[tag] = true;
        for (const double size : {box[2].get<double>(), box[3].get<double>()}) {
          EXPECT_GE(size, 0.89 * sides[tag]) << entry.name << ": " << box.dump();
          EXPECT_LE(size, 1.57 * sides[tag]) << entry.name << ": " << box.dump();
        }
      }
    }
  }
}
