// The geometric transforms: exact boxes for the symmetries, the rotation and
// affine warps on known angles and scales, the values each refuses, and for
// every one of them that boxes stay inside the image on the object they name.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <set>
#include <thread>

#include "augment_support/labelled_scene.hpp"
#include "augment_support/refusals.hpp"
#include "augment_support/test_images.hpp"
#include "augment_support/transforms/compose.hpp"
#include "augment_support/transforms/registry.hpp"
#include "augment_support/transforms/rotate.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_transforms;
using odp::augment_testing::box_content;
using odp::augment_testing::labelled_scene;
using odp::augment_testing::pattern_image;
using odp::augment_testing::same_pixels;

namespace {

// Sets p to 1 and wraps the transform in a composition whose boxes are COCO [x, y, width, height].
Compose always(const std::string& name, Json keywords = Json::object()) {
  keywords["p"] = 1.0;
  return compose_with_coco_boxes(create_transform(name, keywords));
}

// A box that is not an array, or that has fewer than four values, fails instead of being read out
// of range; values after the fourth are ignored.
bool box_near(const Json& box, const std::vector<double>& expected, double tolerance = 1e-6) {
  if (!box.is_array() || box.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (std::abs(box[i].get<double>() - expected[i]) > tolerance) return false;
  }
  return true;
}

// An element of the square's symmetry group, paired with the exact image operation and the COCO
// box it produces; for example, a horizontal flip sends x to 80 - (10 + 20) = 50.
struct Symmetry {
  const char* element;
  std::function<cv::Mat(const cv::Mat&)> image;
  std::vector<double> box;  // where [10, 5, 20, 15] of an 80 x 60 image lands
};

// Looks up an element by name in a table built once; comparing a const char* with std::string
// compares the text, and an unknown name throws std::out_of_range.
const Symmetry& symmetry(const std::string& element) {
  static const std::vector<Symmetry> all = {
      {"identity", [](const cv::Mat& m) { return m.clone(); }, {10, 5, 20, 15}},
      {"quarter turn",
       [](const cv::Mat& m) {
         cv::Mat out;
         cv::rotate(m, out, cv::ROTATE_90_COUNTERCLOCKWISE);
         return out;
       },
       {5, 50, 15, 20}},
      {"half turn",
       [](const cv::Mat& m) {
         cv::Mat out;
         cv::rotate(m, out, cv::ROTATE_180);
         return out;
       },
       {50, 40, 20, 15}},
      {"three quarter turns",
       [](const cv::Mat& m) {
         cv::Mat out;
         cv::rotate(m, out, cv::ROTATE_90_CLOCKWISE);
         return out;
       },
       {40, 10, 15, 20}},
      {"vertical flip",
       [](const cv::Mat& m) {
         cv::Mat out;
         cv::flip(m, out, 0);
         return out;
       },
       {10, 40, 20, 15}},
      {"horizontal flip",
       [](const cv::Mat& m) {
         cv::Mat out;
         cv::flip(m, out, 1);
         return out;
       },
       {50, 5, 20, 15}},
      {"transpose", [](const cv::Mat& m) { return cv::Mat(m.t()); }, {5, 10, 15, 20}},
      {"transverse",
       [](const cv::Mat& m) {
         cv::Mat out;
         // Transposing and then flipping both axes gives the transverse, the reflection across the
         // other diagonal.
         cv::flip(m.t(), out, -1);
         return out;
       },
       {40, 50, 15, 20}},
  };
  for (const Symmetry& s : all) {
    if (s.element == element) return s;
  }
  throw std::out_of_range(element);
}

}  // namespace

TEST(SymmetryTransforms, MoveImageAndBoxesExactly) {
  struct Case {
    const char* name;
    std::vector<std::string> possible;
  };
  // Each transform is listed with every element it may produce; pattern_image(60, 80) matches the
  // 80 x 60 image the table assumes.
  const Case cases[] = {
      {"Transpose", {"transpose"}},
      {"VerticalFlip", {"vertical flip"}},
      {"TimeReverse", {"horizontal flip"}},
      {"RandomRotate90", {"identity", "quarter turn", "half turn", "three quarter turns"}},
      {"D4",
       {"identity", "quarter turn", "half turn", "three quarter turns", "vertical flip",
        "horizontal flip", "transpose", "transverse"}},
  };
  const cv::Mat image = pattern_image(60, 80);
  for (const Case& c : cases) {
    const Compose compose = always(c.name);
    std::set<std::string> seen;
    // The loop stops early once every listed element has appeared, and it gives up after 200
    // seeds.
    for (int seed = 0; seed < 200 && seen.size() < c.possible.size(); ++seed) {
      odp::ScopedRandomSeed fixed(seed);
      const auto result = compose(image, Json{{10, 5, 20, 15}}, Json{"only"});
      // The result must equal one of the allowed symmetries, and its box must then match that
      // element's box exactly.
      const auto match = std::find_if(c.possible.begin(), c.possible.end(), [&](const auto& e) {
        return same_pixels(result.image, symmetry(e).image(image));
      });
      ASSERT_NE(match, c.possible.end()) << c.name << ": the image is none of its symmetries";
      ASSERT_EQ(result.bboxes.size(), 1U) << c.name;
      EXPECT_TRUE(box_near(result.bboxes[0], symmetry(*match).box))
          << c.name << " " << *match << ": " << result.bboxes.dump();
      EXPECT_EQ(result.labels, Json({"only"}));
      seen.insert(*match);
    }
    // Every listed element has to appear within the seeds tried, so a transform that never draws
    // some symmetry fails.
    EXPECT_EQ(seen.size(), c.possible.size()) << c.name << " never drew some of its symmetries";
  }
}

TEST(RotationTransforms, TurnBoxesAboutTheCentre) {
  // A quarter turn of a square image: (x, y) goes to (y, 100 - x).
  const cv::Mat image = pattern_image(100, 100);
  for (const char* name : {"Rotate", "SafeRotate"}) {
    for (const char* method : {"largest_box", "ellipse"}) {
      // A limit of [90, 90] pins the angle, so both rotate methods are expected to give the same
      // axis-aligned box: x 10..40, y 20..60 becomes x 20..60, y 60..90.
      const auto result =
          always(name, {{"limit", Json::array({90, 90})}, {"rotate_method", method}})(
              image, Json{{10, 20, 30, 40}}, Json{0});
      ASSERT_EQ(result.bboxes.size(), 1U) << name << " " << method;
      EXPECT_TRUE(box_near(result.bboxes[0], {20, 60, 40, 30})) << name << " " << method;
      cv::Mat turned;
      cv::rotate(image, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
      EXPECT_TRUE(same_pixels(result.image, turned)) << name;
    }
  }
}

TEST(RotationTransforms, SafeRotateKeepsTheWholeFrameAndRotateCanCutItsBorder) {
  // OR-ing with 1 lifts every channel to at least 1, so any black pixel in the output can only
  // come from filling beyond the border.
  const cv::Mat image = pattern_image(60, 80) | cv::Scalar::all(1);  // no black pixel
  for (int seed = 0; seed < 10; ++seed) {
    odp::ScopedRandomSeed fixed(seed);
    // Every corner of the frame stays in view, so the frame's box still spans it.
    const auto safe = always("SafeRotate")(image, Json{{0, 0, 80, 60}}, Json{0});
    ASSERT_EQ(safe.bboxes.size(), 1U);
    EXPECT_TRUE(box_near(safe.bboxes[0], {0, 0, 80, 60}, 1e-6)) << safe.bboxes.dump();

    // The angles run from 10 to 163 degrees in steps of 17.
    const double angle = 10 + seed * 17;
    const auto cut = always("Rotate", {{"limit", Json::array({angle, angle})},
                                       {"crop_border", true}})(image, Json::array(), Json::array());
    // With crop_border set, the output takes the size of the largest upright rectangle inside the
    // turned frame, and none of the border fill remains.
    EXPECT_EQ(cut.image.size(), largest_rotated_rect(80, 60, angle)) << angle;
    cv::Mat black;
    cv::inRange(cut.image, cv::Scalar::all(0), cv::Scalar::all(0), black);
    EXPECT_EQ(cv::countNonZero(black), 0) << "border pixels left at " << angle << " degrees";
  }
  EXPECT_EQ(largest_rotated_rect(80, 60, 0), cv::Size(80, 60));
  // At 90 degrees, the 60 x 80 turned frame holds at most a 60 x 60 upright rectangle.
  EXPECT_EQ(largest_rotated_rect(80, 60, 90), cv::Size(60, 60));
  EXPECT_EQ(largest_rotated_rect(80, 60, 180), cv::Size(80, 60));
}

TEST(AffineTransform, FixedValuesMoveBoxesExactly) {
  struct Case {
    Json keywords;
    cv::Size size;            // of the output
    std::vector<double> box;  // where [0, 0, 100, 60] of a 100 x 60 image lands
  };
  const Case cases[] = {
      {{{"scale", 0.5}}, {100, 60}, {25, 15, 50, 30}},
      {{{"scale", {{"x", 2.0}}}}, {100, 60}, {-50, 0, 200, 60}},
      {{{"scale", {{"x", 0.5}, {"y", 2.0}}}, {"keep_ratio", true}}, {100, 60}, {25, 15, 50, 30}},
      {{{"translate_px", {{"x", 10}}}}, {100, 60}, {10, 0, 100, 60}},
      {{{"translate_percent", Json::array({0.1, 0.1})}}, {100, 60}, {10, 6, 100, 60}},
      {{{"rotate", 90}, {"fit_output", true}}, {60, 100}, {0, 0, 60, 100}},
      {{{"shear", {{"x", 45}}}, {"fit_output", true}}, {160, 60}, {0, 0, 160, 60}},
  };
  const cv::Mat image = pattern_image(60, 100);
  for (const Case& c : cases) {
    const auto result = always("Affine", c.keywords)(image, Json{{0, 0, 100, 60}}, Json{0});
    EXPECT_EQ(result.image.size(), c.size) << c.keywords.dump();
    ASSERT_EQ(result.bboxes.size(), 1U) << c.keywords.dump();
    // The composing step clips to the frame; compare the clipped box.
    const double x0 = std::max(0.0, c.box[0]), y0 = std::max(0.0, c.box[1]);
    const double x1 = std::min<double>(c.size.width, c.box[0] + c.box[2]);
    const double y1 = std::min<double>(c.size.height, c.box[1] + c.box[3]);
    EXPECT_TRUE(box_near(result.bboxes[0], {x0, y0, x1 - x0, y1 - y0}, 1e-6))
        << c.keywords.dump() << " gave " << result.bboxes.dump();
  }
  // A single number is that value, not a range: two draws agree.
  const Compose rotation = always("Affine", {{"rotate", 30}});
  // The two calls are unseeded, so they match only if the angle is fixed at 30.
  EXPECT_TRUE(same_pixels(rotation(image).image, rotation(image).image));
}

TEST(GeometricTransforms, RefuseParametersThatMeanNothing) {
  // The refused values are zero or reversed ranges, both kinds of translation given at once, a
  // scale axis other than x or y, a 90 degree shear, fractional pixel offsets, p above 1, unknown
  // modes, methods or border codes, grids and meshes too small, negative strengths, and values of
  // the wrong JSON type.
  odp::augment_testing::expect_refusals({
      {"Affine", {{"translate_percent", 0.1}, {"translate_px", 5}}, false},
      {"Affine", {{"scale", 0}}, false},
      {"Affine", {{"scale", Json::array({1.2, 0.8})}}, false},
      {"Affine", {{"scale", {{"z", 1.0}}}}, false},
      {"Affine", {{"shear", 90}}, false},
      {"Affine", {{"translate_px", 2.5}}, false},
      {"Affine", {{"fit_output", 1}}, true},
      {"Rotate", {{"crop_border", "yes"}}, true},
      {"Rotate", {{"limit", Json::array({90, -90})}}, false},
      {"Rotate", {{"border_mode", 7}}, false},
      {"SafeRotate", {{"rotate_method", "circle"}}, false},
      {"Perspective", {{"scale", Json::array({0.2, 0.1})}}, false},
      {"Perspective", {{"interpolation", 9}}, false},
      {"Transpose", {{"p", 2}}, false},
      {"D4", {{"group", "d4"}}, true},
      {"ElasticTransform", {{"sigma", 0}}, false},
      {"ElasticTransform", {{"noise_distribution", "poisson"}}, false},
      {"ElasticTransform", {{"approximate", "no"}}, true},
      {"GridDistortion", {{"num_steps", 0}}, false},
      {"GridDistortion", {{"distort_limit", Json::array({-1.0, 0.3})}}, false},
      {"GridDistortion", {{"num_steps", 5.0}}, true},
      {"GridElasticDeform", {{"num_grid_xy", Json::array({0, 4})}}, false},
      {"GridElasticDeform", {{"num_grid_xy", Json::array({4.5, 4})}}, false},
      {"GridElasticDeform", {{"magnitude", -1}}, false},
      {"GridElasticDeform", {{"num_grid_xy", 4}}, true},
      {"OpticalDistortion", {{"mode", "pinhole"}}, false},
      {"OpticalDistortion", {{"distort_limit", 2}}, false},
      {"PiecewiseAffine", {{"nb_rows", 1}}, false},
      {"PiecewiseAffine", {{"scale", -0.1}}, false},
      {"RandomGridShuffle", {{"grid", Json::array({3})}}, false},
      {"RandomGridShuffle", {{"grid", Json::array({0, 3})}}, false},
      {"RandomGridShuffle", {{"grid", "3x3"}}, true},
      {"ThinPlateSpline", {{"points_per_dim", 1}}, false},
      {"ThinPlateSpline", {{"scale_range", Json::array({0.4, 0.2})}}, false},
  });
}

TEST(PerspectiveTransform, WithoutCornerMovesChangesNothingAndOtherwiseKeepsTheSizeAsAsked) {
  const cv::Mat image = pattern_image(60, 80);
  // With a scale of 0, no corner moves, so both the pixels and the box must come back unchanged.
  const auto still = always("Perspective", {{"scale", 0}})(image, Json{{10, 5, 20, 15}}, Json{0});
  EXPECT_TRUE(same_pixels(still.image, image));
  EXPECT_TRUE(box_near(still.bboxes[0], {10, 5, 20, 15}, 1e-6));
  for (int seed = 0; seed < 5; ++seed) {
    odp::ScopedRandomSeed fixed(seed);
    EXPECT_EQ(always("Perspective")(image).image.size(), image.size());
    // With keep_size off, the output is never larger than the input.
    const cv::Size free_size = always("Perspective", {{"keep_size", false}})(image).image.size();
    EXPECT_LE(free_size.width, 80);
    EXPECT_LE(free_size.height, 60);
    EXPECT_GE(free_size.width, 80 * 0.36);  // no corner moves past 0.32 of the side
  }
}

// Every geometric transform with its defaults (and p 1): the result is an
// 8-bit RGB image, every remaining box lies inside it and still frames the
// object its label names, and a fixed seed repeats the result.
TEST(GeometricTransforms, BoxesStayInsideAndOnTheirObjects) {
  struct Case {
    const char* name;
    Json keywords;
  };
  // Besides the defaults, each entry sets keywords that reach a different code path, such as
  // approximation, uniform noise, fisheye mode or fit_output.
  const Case cases[] = {
      {"Affine",
       {{"scale", Json::array({0.8, 1.2})},
        {"rotate", Json::array({-30, 30})},
        {"shear", Json::array({-10, 10})},
        {"translate_percent", Json::array({-0.1, 0.1})}}},
      {"Affine", {{"rotate", Json::array({-45, 45})}, {"fit_output", true}}},
      {"D4", {}},
      {"ElasticTransform", {}},
      {"ElasticTransform",
       {{"approximate", true}, {"same_dxdy", true}, {"alpha", 60}, {"sigma", 5}}},
      {"ElasticTransform", {{"noise_distribution", "uniform"}, {"sigma", 50}, {"alpha", 2000}}},
      {"GridDistortion", {}},
      {"GridDistortion", {{"normalized", false}, {"num_steps", 3}}},
      {"GridElasticDeform", {}},
      {"GridElasticDeform", {{"num_grid_xy", Json::array({2, 7})}, {"magnitude", 40}}},
      {"OpticalDistortion", {{"distort_limit", 0.5}}},
      {"OpticalDistortion", {{"mode", "fisheye"}}},
      {"Perspective", {}},
      {"Perspective", {{"keep_size", false}, {"fit_output", true}}},
      {"PiecewiseAffine", {}},
      {"PiecewiseAffine", {{"scale", 4}, {"absolute_scale", true}, {"nb_rows", 2}}},
      {"RandomGridShuffle", {}},
      {"RandomRotate90", {}},
      {"Rotate", {}},
      {"Rotate", {{"crop_border", true}, {"rotate_method", "ellipse"}}},
      {"SafeRotate", {}},
      {"ShiftScaleRotate", {}},
      {"ThinPlateSpline", {}},
      {"ThinPlateSpline", {{"points_per_dim", 2}, {"scale_range", Json::array({0.5, 0.5})}}},
      {"TimeReverse", {}},
      {"Transpose", {}},
      {"VerticalFlip", {}},
  };
  const auto scene = labelled_scene();
  for (const Case& c : cases) {
    const Compose compose = always(c.name, c.keywords);
    for (int seed = 0; seed < 8; ++seed) {
      // The seed is confined to this block; the repeat further down sets it again before calling.
      ComposeResult result;
      {
        odp::ScopedRandomSeed fixed(seed);
        result = compose(scene.image, scene.boxes, scene.labels);
      }
      const std::string where =
          std::string(c.name) + " " + c.keywords.dump() + " seed " + std::to_string(seed);
      ASSERT_EQ(result.image.type(), CV_8UC3) << where;
      ASSERT_EQ(result.labels.size(), result.bboxes.size()) << where;
      for (std::size_t i = 0; i < result.bboxes.size(); ++i) {
        const Json& box = result.bboxes[i];
        EXPECT_GE(box[0].get<double>(), 0) << where;
        EXPECT_GE(box[1].get<double>(), 0) << where;
        // The 1e-9 slack allows for floating-point error when a box ends exactly at the right or
        // bottom edge.
        EXPECT_LE(box[0].get<double>() + box[2].get<double>(), result.image.cols + 1e-9) << where;
        EXPECT_LE(box[1].get<double>() + box[3].get<double>(), result.image.rows + 1e-9) << where;
        const auto content = box_content(result.image, box, result.labels[i].get<int>());
        // The label gives the object whose share is measured: more than 0.3 must be its own and
        // less than 0.1 belong to other objects.
        EXPECT_GT(content.own, 0.3) << where << " box " << box.dump();
        EXPECT_LT(content.others, 0.1) << where << " box " << box.dump();
      }
      // `again` stays in force until the end of this iteration, so the repeat draws the same
      // values as the seeded run above.
      odp::ScopedRandomSeed again(seed);
      const auto repeat = compose(scene.image, scene.boxes, scene.labels);
      EXPECT_TRUE(same_pixels(repeat.image, result.image)) << where;
      // The boxes must match exactly, not just within a tolerance.
      EXPECT_EQ(repeat.bboxes, result.bboxes) << where;
    }
  }
}

TEST(Distortions, WithoutStrengthLeaveImageAndBoxesAlone) {
  // The boxes include the whole 80 x 60 frame, so an identity that loses even the edges would
  // fail.
  const Json boxes = {{10, 5, 20, 15}, {0, 0, 80, 60}, {61, 41, 7, 3}};
  const std::pair<const char*, Json> cases[] = {
      {"ElasticTransform", {{"alpha", 0}}},
      {"ElasticTransform", {{"alpha", 0}, {"approximate", true}}},
      {"GridDistortion", {{"distort_limit", 0}}},
      {"GridElasticDeform", {{"magnitude", 0}}},
      {"OpticalDistortion", {{"distort_limit", 0}}},
      {"PiecewiseAffine", {{"scale", 0}}},
      {"ThinPlateSpline", {{"scale_range", Json::array({0, 0})}}},
  };
  const cv::Mat image = pattern_image(60, 80);
  for (const auto& [name, keywords] : cases) {
    // Each case sets its strength to zero; image, box count and every box must come back as given.
    const auto result = always(name, keywords)(image, boxes, Json{0, 1, 2});
    EXPECT_TRUE(same_pixels(result.image, image)) << name << " " << keywords.dump();
    ASSERT_EQ(result.bboxes.size(), boxes.size()) << name;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_TRUE(box_near(result.bboxes[i], boxes[i].get<std::vector<double>>(), 1e-6))
          << name << " " << keywords.dump() << ": " << result.bboxes[i].dump();
    }
  }
}

TEST(Distortions, StretchedBandsMoveBoxesWithTheirPixels) {
  // One band read from one and a half times its length: the image shrinks by
  // 1.5 towards its top-left corner.
  const cv::Mat image = pattern_image(60, 80);
  const auto result =
      always("GridDistortion",
             {{"num_steps", 1}, {"distort_limit", Json::array({0.5, 0.5})}, {"normalized", false}})(
          image, Json{{30, 15, 30, 30}, {70, 50, 10, 10}}, Json{"a", "b"});
  ASSERT_EQ(result.bboxes.size(), 2U);
  // Dividing by 1.5 maps [30, 15, 30, 30] to [20, 10, 20, 20].
  EXPECT_TRUE(box_near(result.bboxes[0], {20, 10, 20, 20})) << result.bboxes.dump();
  EXPECT_TRUE(box_near(result.bboxes[1], {70 / 1.5, 50 / 1.5, 10 / 1.5, 10 / 1.5}))
      << result.bboxes.dump();
  cv::Mat zoomed;
  // Scaling by 1.5 about the corner, with pixel centres at half-integers, reads output x from
  // 1.5(x + 0.5) - 0.5 = 1.5x + 0.25; WARP_INVERSE_MAP makes the matrix map output to source.
  cv::warpAffine(image, zoomed, cv::Matx23d(1.5, 0, 0.25, 0, 1.5, 0.25), image.size(),
                 cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
  // The 50 x 38 region reads source points up to 73.75 and 55.75, inside the 80 x 60 image, and
  // the two results may differ by at most one level.
  EXPECT_LE(
      cv::norm(result.image(cv::Rect(0, 0, 50, 38)), zoomed(cv::Rect(0, 0, 50, 38)), cv::NORM_INF),
      1);
}

TEST(RandomGridShuffle, TilesTradePlacesAndBoxesInsideATileTravelWithIt) {
  const cv::Mat image = pattern_image(80, 100);  // 2 x 2 tiles of 50 x 40
  const std::vector<cv::Rect> tiles = {
      {0, 0, 50, 40}, {50, 0, 50, 40}, {0, 40, 50, 40}, {50, 40, 50, 40}};
  // The first box lies in tile 0 and the second in tile 3, while the third, spanning x 40..60 and
  // y 30..50, crosses both tile seams.
  const Json boxes = {{5, 5, 20, 10}, {60, 45, 40, 35}, {40, 30, 20, 20}};
  const Compose shuffle = always("RandomGridShuffle", {{"grid", Json::array({2, 2})}});
  std::set<std::vector<int>> arrangements;
  for (int seed = 0; seed < 40; ++seed) {
    odp::ScopedRandomSeed fixed(seed);
    const auto result = shuffle(image, boxes, Json{"a", "b", "across"});
    std::vector<int> arrangement;
    for (const cv::Rect& place : tiles) {
      // For each place, the test finds which input tile now fills it, giving one arrangement of
      // the 24 possible.
      const auto from = std::find_if(tiles.begin(), tiles.end(), [&](const cv::Rect& tile) {
        return same_pixels(result.image(place), image(tile));
      });
      ASSERT_NE(from, tiles.end()) << "a place holds no whole tile";
      arrangement.push_back(static_cast<int>(from - tiles.begin()));
    }
    arrangements.insert(arrangement);
    EXPECT_EQ(result.labels, Json({"a", "b"}));  // the box across four tiles is dropped
    ASSERT_EQ(result.bboxes.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
      const Json& moved = result.bboxes[i];
      const cv::Rect before(boxes[i][0].get<int>(), boxes[i][1].get<int>(), boxes[i][2].get<int>(),
                            boxes[i][3].get<int>());
      // The moved corner is truncated to whole pixels and the size is kept, and the pixels under
      // the box must be those it framed before.
      const cv::Rect after(static_cast<int>(moved[0].get<double>()),
                           static_cast<int>(moved[1].get<double>()), before.width, before.height);
      EXPECT_TRUE(same_pixels(result.image(after), image(before))) << moved.dump();
    }
  }
  // Over 40 seeds, more than five distinct arrangements must appear.
  EXPECT_GT(arrangements.size(), 5U);

  // Tiles of 40 and 41 rows never trade places.
  const cv::Mat odd = pattern_image(81, 30);
  EXPECT_TRUE(
      same_pixels(always("RandomGridShuffle", {{"grid", Json::array({2, 1})}})(odd).image, odd));
  // A 9 x 9 grid on an 8 x 8 image leaves fewer pixels than cells along each side.
  EXPECT_THROW(always("RandomGridShuffle", {{"grid", Json::array({9, 9})}})(pattern_image(8, 8)),
               odp::ValueError);
}

TEST(GeometricTransforms, HandleImagesOfAFewPixels) {
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(3, 2), cv::Size(5, 7)}) {
    // pattern_image takes rows first, so these are images of 1 x 1, 2 x 3 and 7 x 5 rows by
    // columns.
    const cv::Mat image = pattern_image(size.height, size.width);
    for (const char* name :
         {"Affine", "D4", "ElasticTransform", "GridDistortion", "GridElasticDeform",
          "OpticalDistortion", "Perspective", "PiecewiseAffine", "RandomRotate90", "Rotate",
          "SafeRotate", "ThinPlateSpline", "TimeReverse", "Transpose", "VerticalFlip"}) {
      for (int seed = 0; seed < 3; ++seed) {
        odp::ScopedRandomSeed fixed(seed);
        // The box covers the whole image; it may be dropped, but never duplicated.
        const auto result =
            always(name)(image, Json{{0, 0, size.width, size.height}}, Json{"whole"});
        EXPECT_FALSE(result.image.empty()) << name << " " << size;
        EXPECT_EQ(result.image.type(), CV_8UC3) << name << " " << size;
        EXPECT_LE(result.bboxes.size(), 1U);
      }
    }
    // crop_border on images this small must still return without throwing.
    EXPECT_NO_THROW(always("Rotate", {{"crop_border", true}})(image));
  }
}

// The remap tables, mesh pieces and dropout masks live in per-thread buffers:
// threads working on images of different sizes at once must not share them.
TEST(GeometricTransforms, OneCompositionServesThreadsWithImagesOfDifferentSizes) {
  std::vector<std::unique_ptr<Transform>> transforms;
  for (const char* name :
       {"ElasticTransform", "OpticalDistortion", "PiecewiseAffine", "GridElasticDeform",
        "ThinPlateSpline", "PixelDropout", "GridDistortion"}) {
    transforms.push_back(create_transform(name, {{"p", 1.0}}));
  }
  // Seven transforms chained in one composition, with COCO boxes and labels taken from the
  // class_labels field.
  const Compose compose(std::move(transforms), BboxParams{"coco", {"class_labels"}});
  std::vector<std::thread> workers;
  // Each thread writes only its own slot, and the slots are read only after every thread has been
  // joined.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      // Each thread builds its own scene, at a size none of the others uses.
      const auto scene = labelled_scene(120 + 30 * t, 160 + 20 * t);
      for (int i = 0; i < 6; ++i) {
        const auto result = compose(scene.image, scene.boxes, scene.labels);
        bool ok = result.image.size() == scene.image.size() &&
                  result.labels.size() == result.bboxes.size();
        for (std::size_t b = 0; ok && b < result.bboxes.size(); ++b) {
          // Seven warps in a row loosen boxes; each still frames its own object.
          const auto content =
              box_content(result.image, result.bboxes[b], result.labels[b].get<int>());
          // The thresholds are looser than in the single-transform test: own share above 0.1 and
          // above the others' share.
          ok = content.own > 0.1 && content.own > content.others;
        }
        failures[t] += ok ? 0 : 1;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}
