// The composing step: boxes moved with the image, clipped, dropped at zero
// area, labels kept aligned; entry validation; indexing and text form.

#include "augment_support/transforms/compose.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "augment_support/test_images.hpp"
#include "augment_support/transforms/mirror_flip.hpp"
#include "augment_support/transforms/posterize.hpp"
#include "augment_support/transforms/shift_scale_rotate.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_transforms;
using odp::augment_testing::pattern_image;

namespace {

// A pure shift by half the image size (right and down), no scale, no rotation.
Compose half_width_shift() {
  // shift_limit [0.5, 0.5] fixes the shift at exactly half of each side, and p 1.0 makes it apply
  // on every call, so box positions below are exact.
  return compose_with_coco_boxes(
      std::make_unique<ShiftScaleRotate>(Json{{"shift_limit", Json::array({0.5, 0.5})},
                                              {"scale_limit", 0},
                                              {"rotate_limit", 0},
                                              {"border_mode", 0},
                                              {"p", 1.0}}));
}

// Only the first four values are checked, each within 1e-6, so values carried after the box are
// ignored. The asserts stop early on a non-array or a short box.
void expect_box_near(const Json& box, std::vector<double> expected) {
  ASSERT_TRUE(box.is_array()) << box.dump();
  ASSERT_GE(box.size(), 4U);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(box[i].get<double>(), expected[i], 1e-6) << box.dump();
}

}  // namespace

// On 64x48 the shift is (32, 24). (4,4,10,10) becomes (36,28,10,10). (30,10,20,8) spans x 62..82,
// which is clipped at 64, giving width 2. (40,20,...) starts at x 72, beyond the image, so it is
// dropped along with label "c".
TEST(Compose, MovesClipsAndDropsBoxesKeepingLabelsAligned) {
  const cv::Mat image = pattern_image(48, 64);  // shifted by 32 right and 24 down
  const Json boxes = {{4, 4, 10, 10}, {30, 10, 20, 8}, {40, 20, 20, 20}};
  const Json labels = {"a", "b", "c"};
  const auto result = half_width_shift()(image, boxes, labels);
  ASSERT_EQ(result.bboxes.size(), 2U);
  expect_box_near(result.bboxes[0], {36, 28, 10, 10});  // moved whole
  expect_box_near(result.bboxes[1], {62, 34, 2, 8});    // clipped at the right edge
  EXPECT_EQ(result.labels, Json({"a", "b"}));           // "c" left the image with its box
  EXPECT_EQ(result.image.size(), image.size());
}

// A horizontal flip maps x to 640 - x - width, so 100 with width 40 goes to 500. The trailing
// "tail" is carried unchanged, and column 0 takes the pixels of column 639.
TEST(Compose, MirrorMovesBoxesAndTheirExtraValues) {
  const cv::Mat image = pattern_image(480, 640);
  const auto compose = compose_with_coco_boxes(std::make_unique<MirrorFlip>(Json{{"p", 1.0}}));
  const auto result = compose(image, Json{{100, 50, 40, 30, "tail"}}, Json{0});
  EXPECT_EQ(result.bboxes, Json({{500.0, 50.0, 40.0, 30.0, "tail"}}));
  EXPECT_EQ(result.image.at<cv::Vec3b>(7, 0), image.at<cv::Vec3b>(7, 639));
}

// Boxes with zero or negative width are dropped on entry, and so is the box starting at (100,100).
// (-2,0,10,10) is clipped to (0,0,8,10). Labels 1, 2 and 3 go with their boxes. Posterize moves
// nothing, so the first box returns as the caller's integers.
TEST(Compose, BoxesWithoutAreaOrOutsideAreDroppedOnEntryOthersComeBackAsGiven) {
  const cv::Mat image = pattern_image();
  const auto compose = compose_with_coco_boxes(std::make_unique<Posterize>(Json{{"p", 1.0}}));
  const Json boxes = {
      {1, 2, 3, 4}, {10, 20, 0, 30}, {10, 20, 40, -5}, {100, 100, 5, 5}, {-2, 0, 10, 10}};
  const auto result = compose(image, boxes, Json{0, 1, 2, 3, 4});
  ASSERT_EQ(result.bboxes.size(), 2U);
  EXPECT_EQ(result.bboxes[0], Json({1, 2, 3, 4}));  // untouched: the caller's integers
  expect_box_near(result.bboxes[1], {0, 0, 8, 10});
  EXPECT_EQ(result.labels, Json({0, 4}));
}

// Null boxes and a text coordinate throw TypeError. Three values, or a label count differing from
// the box count, throw ValueError. The constructor refuses any format other than "coco" and more
// than one label field.
TEST(Compose, RefusesMalformedInput) {
  const cv::Mat image = pattern_image();
  const auto compose = compose_with_coco_boxes(std::make_unique<MirrorFlip>(Json{{"p", 1.0}}));
  EXPECT_THROW(compose(image, Json(nullptr), Json::array()), odp::TypeError);
  EXPECT_THROW(compose(image, Json{{1, 2, 3}}, Json{0}), odp::ValueError);
  EXPECT_THROW(compose(image, Json{{1, 2, "3", 4}}, Json{0}), odp::TypeError);
  EXPECT_THROW(compose(image, Json{{1, 2, 3, 4}}, Json::array()), odp::ValueError);
  EXPECT_THROW(Compose({}, BboxParams{"yolo", {}}), odp::ValueError);
  EXPECT_THROW(Compose({}, BboxParams{"coco", {"a", "b"}}), odp::ValueError);
}

// With p 0 the pixels are unchanged but held in a new buffer, so later writes to the result cannot
// reach the caller's image.
TEST(Compose, ProbabilityZeroLeavesAnIndependentCopy) {
  const cv::Mat image = pattern_image();
  const auto compose = compose_with_coco_boxes(std::make_unique<MirrorFlip>(Json{{"p", 0.0}}));
  const auto result = compose(image, Json{{1, 2, 3, 4}}, Json{0});
  EXPECT_TRUE(odp::augment_testing::same_pixels(result.image, image));
  EXPECT_NE(result.image.data, image.data);
  EXPECT_EQ(result.bboxes, Json({{1, 2, 3, 4}}));
}

// An out-of-range index throws IndexError, and an unknown parameter throws AttributeError. The
// text form prints p as 1.0 though 1 was given, and shows the default label field class_labels.
TEST(Compose, IndexesAndPrintsItsTransforms) {
  const auto compose =
      compose_with_coco_boxes(std::make_unique<Posterize>(Json{{"num_bits", 2}, {"p", 1}}));
  EXPECT_EQ(compose[0].class_name(), "Posterize");
  EXPECT_EQ(compose[0].param("num_bits"), 2);
  EXPECT_THROW(compose[1], odp::IndexError);
  EXPECT_THROW(compose[0].param("missing"), AttributeError);
  EXPECT_EQ(
      compose.repr(),
      "Compose([Posterize(num_bits=2, p=1.0)], bbox_params={'format': 'coco', 'label_fields': "
      "['class_labels']})");
}

// The corners (10,20) and (40,60) map to (20,90) and (60,60). That spans x 20..60 and y 60..90,
// giving (20,60,40,30). Both rotate methods agree on an exact quarter turn.
TEST(Compose, RotatesBoxesAboutTheImageCentre) {
  // A quarter turn of a square image: (x, y) goes to (y, 100 - x).
  const cv::Mat image = pattern_image(100, 100);
  for (const char* method : {"largest_box", "ellipse"}) {
    const auto compose = compose_with_coco_boxes(
        std::make_unique<ShiftScaleRotate>(Json{{"shift_limit", 0},
                                                {"scale_limit", 0},
                                                {"rotate_limit", Json::array({90, 90})},
                                                {"rotate_method", method},
                                                {"p", 1.0}}));
    const auto result = compose(image, Json{{10, 20, 30, 40}}, Json{0});
    ASSERT_EQ(result.bboxes.size(), 1U) << method;
    expect_box_near(result.bboxes[0], {20, 60, 40, 30});
  }
}

// Four threads make 25 calls each on one const Compose. Each thread writes only its own slot in
// failures, so the counters need no lock.
TEST(Compose, OneCompositionServesSeveralThreads) {
  std::vector<std::unique_ptr<Transform>> transforms;
  transforms.push_back(std::make_unique<ShiftScaleRotate>(Json{{"p", 1.0}}));
  transforms.push_back(std::make_unique<MirrorFlip>(Json{{"p", 0.5}}));
  const Compose compose(std::move(transforms), BboxParams{"coco", {"class_labels"}});
  const cv::Mat image = pattern_image();
  std::vector<std::thread> workers;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const auto result = compose(image, Json{{20, 10, 16, 12}}, Json{t});
        const bool ok = result.image.size() == image.size() && result.bboxes.size() <= 1 &&
                        result.labels.size() == result.bboxes.size() &&
                        (result.labels.empty() || result.labels[0] == t);
        failures[t] += ok ? 0 : 1;
      }
    });
  }
  // All threads are joined before failures is read.
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}
