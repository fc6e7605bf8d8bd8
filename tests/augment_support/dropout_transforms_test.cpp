// The dropout and masking transforms: where their holes go and how big they
// are, what fills them, the values each refuses, and that they leave boxes
// and labels exactly as given.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "augment_support/labelled_scene.hpp"
#include "augment_support/refusals.hpp"
#include "augment_support/test_images.hpp"
#include "augment_support/transforms/compose.hpp"
#include "augment_support/transforms/registry.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_transforms;
using odp::augment_testing::labelled_scene;
using odp::augment_testing::pattern_image;
using odp::augment_testing::same_pixels;

namespace {

// Sets p to 1.0, overwriting any p the caller passed, so the transform acts on every call instead
// of being skipped by chance; a test that expects a hole can then rely on one being cut.
cv::Mat run(const std::string& name, Json keywords, const cv::Mat& image,
            std::vector<Box> boxes = {}) {
  keywords["p"] = 1.0;
  return create_transform(name, keywords)->apply(image, boxes);
}

// A three-channel 8-bit image of zeros, so that a hole filled with 255 is the only thing that can
// turn up white.
cv::Mat black(int rows, int cols) {
  return cv::Mat(rows, cols, CV_8UC3, cv::Scalar::all(0));
}

// Pixels whose three values are all `value`.
cv::Mat pixels_of(const cv::Mat& image, int value) {
  // cv::inRange with equal lower and upper bounds gives a one-channel mask that is 255 where all
  // three channels equal `value` and 0 elsewhere; countNonZero and boundingRect then measure the
  // holes directly.
  cv::Mat found;
  cv::inRange(image, cv::Scalar::all(value), cv::Scalar::all(value), found);
  return found;
}

// On an image from black() and with fill 255, this mask is exactly the set of hole pixels.
cv::Mat white_pixels(const cv::Mat& image) {
  return pixels_of(image, 255);
}

}  // namespace

// Each of the eight transforms runs twice on the same scene under the same seed, and the test
// checks that the boxes, labels, size and type come back unchanged, that the image is altered, and
// that the two runs match pixel for pixel.
TEST(DropoutTransforms, LeaveBoxesAndLabelsAsGivenAndRepeatUnderASeed) {
  const auto scene = labelled_scene();
  for (const char* name : {"ChannelDropout", "CoarseDropout", "ConstrainedCoarseDropout", "Erasing",
                           "FrequencyMasking", "GridDropout", "PixelDropout", "TimeMasking"}) {
    const Compose compose = compose_with_coco_boxes(create_transform(name, {{"p", 1.0}}));
    ComposeResult first, second;
    {
      // The seed is confined to this block, and the second block sets it again to the same value,
      // so the two calls draw the same holes and their outputs can be compared.
      odp::ScopedRandomSeed fixed(11);
      first = compose(scene.image, scene.boxes, scene.labels);
    }
    {
      odp::ScopedRandomSeed fixed(11);
      second = compose(scene.image, scene.boxes, scene.labels);
    }
    // Boxes are compared with exact equality, so no change to a coordinate is tolerated, not even
    // a rounding one.
    EXPECT_EQ(first.bboxes, scene.boxes) << name;
    EXPECT_EQ(first.labels, scene.labels) << name;
    EXPECT_EQ(first.image.size(), scene.image.size()) << name;
    EXPECT_EQ(first.image.type(), CV_8UC3) << name;
    // With p 1 and default keywords, every one of the eight transforms must change at least one
    // pixel of this scene.
    EXPECT_FALSE(same_pixels(first.image, scene.image)) << name << " changed nothing";
    EXPECT_TRUE(same_pixels(first.image, second.image)) << name;
  }
}

TEST(DropoutTransforms, RefuseParametersThatMeanNothing) {
  // The refused values are zero or reversed ranges, fractional sizes above 1, a fill of 300
  // (beyond 8 bits), a ChannelDropout range starting at 0, GridDropout grids with zero cells or a
  // negative shift, values of the wrong JSON type, and, in the last entry, a time keyword given to
  // FrequencyMasking.
  odp::augment_testing::expect_refusals({
      {"CoarseDropout", {{"num_holes_range", Json::array({0, 2})}}, false},
      {"CoarseDropout", {{"num_holes_range", Json::array({3, 2})}}, false},
      {"CoarseDropout", {{"num_holes_range", Json::array({1.0, 2.0})}}, true},
      {"CoarseDropout", {{"hole_height_range", Json::array({0, 5})}}, false},
      {"CoarseDropout", {{"hole_height_range", Json::array({0.1, 1.5})}}, false},
      {"CoarseDropout", {{"hole_width_range", Json::array({0.4, 0.2})}}, false},
      {"CoarseDropout", {{"fill", "zeros"}}, false},
      {"CoarseDropout", {{"fill_mask", "zeros"}}, true},
      {"ConstrainedCoarseDropout", {{"hole_width_range", Json::array({8, 4})}}, false},
      {"ChannelDropout", {{"channel_drop_range", Json::array({0, 1})}}, false},
      {"ChannelDropout", {{"fill", 300}}, false},
      {"GridDropout", {{"ratio", 0}}, false},
      {"GridDropout", {{"ratio", 1.5}}, false},
      {"GridDropout", {{"unit_size_range", Json::array({1, 4})}}, false},
      {"GridDropout",
       {{"unit_size_range", Json::array({4, 8})}, {"holes_number_xy", Json::array({3, 3})}},
       false},
      {"GridDropout", {{"holes_number_xy", Json::array({0, 3})}}, false},
      {"GridDropout", {{"shift_xy", Json::array({-1, 0})}}, false},
      {"GridDropout", {{"random_offset", 1}}, true},
      {"PixelDropout", {{"dropout_prob", 1.5}}, false},
      {"PixelDropout", {{"drop_value", "black"}}, true},
      {"Erasing", {{"scale", Json::array({0.5, 0.1})}}, false},
      {"Erasing", {{"ratio", Json::array({0, 1})}}, false},
      {"TimeMasking", {{"time_mask_param", -1}}, false},
      {"TimeMasking", {{"num_masks_min", 3}, {"num_masks_max", 2}}, false},
      {"TimeMasking", {{"time_mask_param", 4.5}}, true},
      {"FrequencyMasking", {{"freq_mask_param", "wide"}}, true},
      {"FrequencyMasking", {{"time_mask_param", 10}}, true},
  });
  // try and ADD_FAILURE are used instead of EXPECT_THROW so that the message text can be checked
  // as well as the exception type; any other exception type escapes and gtest reports it as an
  // error.
  try {
    create_transform("ConstrainedCoarseDropout", {{"bbox_labels", Json::array({"cat"})}});
    ADD_FAILURE() << "bbox_labels was accepted";
  } catch (const odp::ValueError& error) {
    EXPECT_NE(std::string(error.what()).find("bbox_labels cannot be honoured"), std::string::npos)
        << error.what();
  }
  try {
    create_transform("ConstrainedCoarseDropout", {{"mask_indices", Json::array({1})}});
    ADD_FAILURE() << "mask_indices was accepted";
  } catch (const odp::ValueError& error) {
    EXPECT_NE(std::string(error.what()).find("mask_indices cannot be honoured"), std::string::npos)
        << error.what();
  }
  // Both creation and application happen inside the checked call, so the ValueError may come from
  // either of them; the upper bound of 3 equals the channel count of the image.
  EXPECT_THROW(run("ChannelDropout", {{"channel_drop_range", Json::array({1, 3})}}, black(4, 4)),
               odp::ValueError);
}

TEST(CoarseDropout, CutsHolesOfTheDrawnSizeInPixelsOrShares) {
  // cv::Size is (width, height), so a 5-row, 7-column hole is {7, 5}; as shares of a 40 x 80
  // image, 0.5 x 40 = 20 rows and 0.25 x 80 = 20 columns give {20, 20}.
  const std::pair<Json, cv::Size> cases[] = {
      {{{"hole_height_range", Json::array({5, 5})}, {"hole_width_range", Json::array({7, 7})}},
       {7, 5}},
      {{{"hole_height_range", Json::array({0.5, 0.5})},
        {"hole_width_range", Json::array({0.25, 0.25})}},
       {20, 20}},
  };
  for (const auto& [keywords, size] : cases) {
    Json with_one_hole = keywords;
    with_one_hole["num_holes_range"] = Json::array({1, 1});
    with_one_hole["fill"] = 255;
    // A hole count equal to the area of the bounding rectangle, with that rectangle of the drawn
    // size, shows that there is one solid hole, uncut by the image border.
    const cv::Mat white = white_pixels(run("CoarseDropout", with_one_hole, black(40, 80)));
    EXPECT_EQ(cv::countNonZero(white), size.area()) << keywords.dump();
    EXPECT_EQ(cv::boundingRect(white).size(), size) << keywords.dump();
  }
}

TEST(ConstrainedCoarseDropout, CutsHolesInsideEveryBoxOnly) {
  const cv::Mat image = black(60, 80);
  // The boxes here are corner pairs: {5, 5, 25, 15} covers Rect(5, 5, 20, 10), and the fractional
  // {40.5, 30.2, 70, 55} is checked against Rect(40, 30, 30, 25), taken from the whole pixels
  // below its start.
  const std::vector<Box> boxes = {{5, 5, 25, 15}, {40.5, 30.2, 70, 55}};
  for (int seed = 0; seed < 20; ++seed) {
    odp::ScopedRandomSeed fixed(seed);
    const cv::Mat white =
        white_pixels(run("ConstrainedCoarseDropout", {{"fill", 255}}, image, boxes));
    cv::Mat outside = white.clone();
    for (const cv::Rect box : {cv::Rect(5, 5, 20, 10), cv::Rect(40, 30, 30, 25)}) {
      EXPECT_GT(cv::countNonZero(white(box)), 0) << "no hole in " << box;
      // The inside of each box is cleared after its hole is counted, so anything left white in
      // `outside` lies outside every box.
      outside(box).setTo(0);
    }
    EXPECT_EQ(cv::countNonZero(outside), 0) << "a hole outside the boxes";
  }
  // Shares of the box: half of a 20 x 10 box is 10 x 5.
  const cv::Mat one = white_pixels(run("ConstrainedCoarseDropout",
                                       {{"num_holes_range", Json::array({1, 1})},
                                        {"hole_height_range", Json::array({0.5, 0.5})},
                                        {"hole_width_range", Json::array({0.5, 0.5})},
                                        {"fill", 255}},
                                       image, {boxes[0]}));
  // The result is cv::Size(width 10, height 5).
  EXPECT_EQ(cv::boundingRect(one).size(), cv::Size(10, 5));
  // With no boxes, there is nowhere to cut, so the image comes back unchanged.
  EXPECT_TRUE(same_pixels(run("ConstrainedCoarseDropout", {{"fill", 255}}, image), image));
}

TEST(DropoutTransforms, FillHolesAsAsked) {
  const cv::Mat grey(60, 80, CV_8UC3, cv::Scalar(90, 120, 150));
  const Json one_hole = {{"num_holes_range", Json::array({1, 1})},
                         {"hole_height_range", Json::array({10, 10})},
                         {"hole_width_range", Json::array({12, 12})}};
  // The channel differences are summed into grey, and the bounding rectangle of the non-zero
  // result locates the hole; the fills used here differ from (90, 120, 150) by enough that no
  // changed pixel rounds to zero.
  const auto hole_of = [&](const cv::Mat& out) {
    cv::Mat changed;
    cv::absdiff(out, grey, changed);
    cv::cvtColor(changed, changed, cv::COLOR_RGB2GRAY);
    return cv::boundingRect(changed);
  };
  Json colour = one_hole;
  colour["fill"] = Json::array({1, 2, 3});
  const cv::Mat coloured = run("CoarseDropout", colour, grey);
  const cv::Rect hole = hole_of(coloured);
  EXPECT_EQ(hole.size(), cv::Size(12, 10));
  // The top-left pixel of the hole must hold the fill values in the order given, with no
  // reordering of channels.
  EXPECT_EQ(coloured.at<cv::Vec3b>(hole.y, hole.x), cv::Vec3b(1, 2, 3));

  Json uniform = one_hole;
  uniform["fill"] = "random_uniform";
  const cv::Mat flat = run("CoarseDropout", uniform, grey);
  const cv::Rect flat_hole = hole_of(flat);
  double low = 0, high = 0;
  // Within the hole, each channel has a single value: random_uniform draws one colour for the
  // whole hole, not one per pixel.
  for (int c = 0; c < 3; ++c) {
    cv::Mat plane;
    cv::extractChannel(flat(flat_hole), plane, c);
    cv::minMaxIdx(plane, &low, &high);
    EXPECT_EQ(low, high) << "one colour per hole";
  }

  Json noise = one_hole;
  noise["fill"] = "random";
  cv::Mat plane;
  // Outside the hole, channel 0 is 90 everywhere, so a spread of more than 100 can only come from
  // the 120 hole pixels taking different random values.
  cv::extractChannel(run("CoarseDropout", noise, grey), plane, 0);
  cv::minMaxIdx(plane, &low, &high);
  EXPECT_GT(high - low, 100) << "noise draws every pixel";

  // NORM_INF is taken over the whole image, so pixels outside the hole must also stay within 3
  // levels of the grey.
  for (const char* method : {"inpaint_telea", "inpaint_ns"}) {
    Json painted = one_hole;
    painted["fill"] = method;
    // Surroundings of one colour paint the hole in that colour; Telea's gradient step lands up
    // to 3 levels off, depending on where the hole is drawn.
    EXPECT_LE(cv::norm(run("CoarseDropout", painted, grey), grey, cv::NORM_INF), 3) << method;
  }
}

TEST(ChannelDropout, SetsTheDrawnNumberOfWholeChannels) {
  // The channels hold distinct values and the fill of 7 matches none of them, so each channel of a
  // pixel shows whether it was kept or dropped.
  const cv::Mat image(10, 12, CV_8UC3, cv::Scalar(100, 150, 200));
  std::set<int> kept_channels;
  for (int seed = 0; seed < 30; ++seed) {
    odp::ScopedRandomSeed fixed(seed);
    const cv::Mat out =
        run("ChannelDropout", {{"channel_drop_range", Json::array({2, 2})}, {"fill", 7}}, image);
    const cv::Vec3b first = out.at<cv::Vec3b>(0, 0);
    // Comparing against an image that repeats the first pixel everywhere shows that whole channels
    // are set, not scattered values.
    EXPECT_TRUE(same_pixels(
        out, cv::Mat(image.size(), image.type(), cv::Scalar(first[0], first[1], first[2]))));
    int kept = -1, dropped = 0;
    for (int c = 0; c < 3; ++c) {
      if (first[c] == 7) ++dropped;
      if (first[c] == image.at<cv::Vec3b>(0, 0)[c]) kept = c;
    }
    EXPECT_EQ(dropped, 2);
    kept_channels.insert(kept);
  }
  // Over 30 seeds, each of the three channels must be the one kept at least once; a kept value of
  // -1 would add a fourth member to the set and fail the check.
  EXPECT_EQ(kept_channels.size(), 3U);
}

TEST(GridDropout, FillsOneHolePerUnit) {
  const cv::Mat white = white_pixels(run("GridDropout",
                                         {{"holes_number_xy", Json::array({4, 4})},
                                          {"ratio", 0.5},
                                          {"random_offset", false},
                                          {"shift_xy", Json::array({0, 0})},
                                          {"fill", 255}},
                                         black(80, 80)));
  // 80 / 4 gives 20 x 20 units, and ratio 0.5 gives 10 x 10 holes, so 16 holes of 100 pixels each;
  // with no offset and no shift, each hole sits at the top-left of its unit.
  EXPECT_EQ(cv::countNonZero(white), 16 * 100);
  EXPECT_EQ(white.at<uchar>(5, 5), 255);
  EXPECT_EQ(white.at<uchar>(15, 15), 0);
  // Row 65 lies in the unit spanning rows 60 to 79 and column 45 in the unit spanning columns 40
  // to 59; at 5, 5 within that unit, the pixel falls inside the hole.
  EXPECT_EQ(white.at<uchar>(65, 45), 255);
  // A random offset moves the grid but keeps every hole whole or clipped at the edge.
  const cv::Mat shifted = white_pixels(run(
      "GridDropout", {{"unit_size_range", Json::array({20, 20})}, {"fill", 255}}, black(80, 80)));
  // The count must lie between nine whole holes and sixteen whole holes of 100 pixels each.
  EXPECT_GE(cv::countNonZero(shifted), 9 * 100);
  EXPECT_LE(cv::countNonZero(shifted), 16 * 100);
}

TEST(PixelDropout, DropsAboutTheAskedShareOfPixelsOrValues) {
  const cv::Mat grey(100, 100, CV_8UC3, cv::Scalar::all(128));
  const cv::Mat dropped = run("PixelDropout", {{"dropout_prob", 0.1}}, grey);
  // 10 % of 10000 pixels is about 1000; the 800 to 1200 bounds leave room for the draw.
  const int black_pixels = cv::countNonZero(pixels_of(dropped, 0));
  EXPECT_GT(black_pixels, 800);
  EXPECT_LT(black_pixels, 1200);
  // Every pixel is either fully 0 or fully 128, so by default a pixel drops as a whole, never
  // channel by channel.
  EXPECT_EQ(black_pixels + cv::countNonZero(pixels_of(dropped, 128)), 10000);

  // Per channel: values drop on their own, so partly dropped pixels exist.
  const cv::Mat per_channel =
      run("PixelDropout", {{"dropout_prob", 0.3}, {"per_channel", true}}, grey);
  cv::Mat zeros;
  // reshape(1) views the 100 x 100 x 3 image as one channel of 30000 values, so the zero share is
  // counted per value.
  cv::inRange(per_channel.reshape(1), 0, 0, zeros);
  EXPECT_NEAR(cv::countNonZero(zeros) / 30000.0, 0.3, 0.03);
  // If the channels drop independently, about 0.3^3 = 2.7 % of pixels (about 270) are fully black;
  // whole-pixel drops would give about 3000, well above the 900 bound.
  EXPECT_LT(cv::countNonZero(pixels_of(per_channel, 0)), 0.3 * 0.3 * 10000);

  const cv::Mat random =
      run("PixelDropout", {{"dropout_prob", 1.0}, {"drop_value", nullptr}}, grey);
  double low = 0, high = 0;
  cv::minMaxIdx(random.reshape(1), &low, &high);
  EXPECT_LT(low, 20);
  EXPECT_GT(high, 235);
}

TEST(Erasing, FillsOneRectangleOfTheAskedAreaAndShapeOrNone) {
  for (int seed = 0; seed < 20; ++seed) {
    odp::ScopedRandomSeed fixed(seed);
    const cv::Mat white = white_pixels(run("Erasing", {{"fill", 255}}, black(100, 100)));
    const cv::Rect rect = cv::boundingRect(white);
    // ASSERT stops the seed at the first failure, because the area and aspect checks are
    // meaningless if the white pixels do not form one rectangle.
    ASSERT_EQ(cv::countNonZero(white), rect.area()) << "one solid rectangle";
    // The bounds are 0.02 and 0.33 of the 10000-pixel area, and aspect ratios of 0.3 to 3.3,
    // widened by 20 % and 30 % to allow for whole-pixel sizes.
    EXPECT_GE(rect.area(), 0.02 * 10000 * 0.8);
    EXPECT_LE(rect.area(), 0.33 * 10000 * 1.2);
    const double aspect = static_cast<double>(rect.height) / rect.width;
    EXPECT_GE(aspect, 0.3 * 0.7);
    EXPECT_LE(aspect, 3.3 / 0.7);
  }
  // A rectangle five times as tall as wide with 90 % of the area never fits.
  const cv::Mat image = pattern_image(100, 100);
  // 9000 pixels at a height of five times the width need a width of about 42 and a height of about
  // 212, which is taller than 100 rows, so the image comes back unchanged.
  EXPECT_TRUE(same_pixels(
      run("Erasing", {{"scale", Json::array({0.9, 0.9})}, {"ratio", Json::array({5, 5})}}, image),
      image));
}

TEST(StripeMasking, TimeMasksColumnsAndFrequencyMasksRows) {
  for (int seed = 0; seed < 10; ++seed) {
    odp::ScopedRandomSeed fixed(seed);
    const cv::Mat time = white_pixels(
        run("TimeMasking",
            {{"time_mask_param", 10}, {"num_masks_min", 3}, {"num_masks_max", 3}, {"fill", 255}},
            black(30, 60)));
    cv::Mat columns, rows;
    // Reducing over rows with MIN and with MAX gives the same row only when every column is either
    // entirely white or entirely black.
    cv::reduce(time, columns, 0, cv::REDUCE_MIN);
    cv::reduce(time, rows, 0, cv::REDUCE_MAX);
    EXPECT_TRUE(same_pixels(columns, rows)) << "a column is masked whole or not at all";
    // Three masks, each at most 10 columns wide, cover at most 30 columns.
    EXPECT_LE(cv::countNonZero(columns), 30);

    const cv::Mat frequency = white_pixels(
        run("FrequencyMasking",
            {{"freq_mask_param", 10}, {"num_masks_min", 3}, {"num_masks_max", 3}, {"fill", 255}},
            black(60, 30)));
    // Reducing along dimension 1 does the same for rows, since frequency masks cut horizontal
    // stripes.
    cv::reduce(frequency, columns, 1, cv::REDUCE_MIN);
    cv::reduce(frequency, rows, 1, cv::REDUCE_MAX);
    EXPECT_TRUE(same_pixels(columns, rows)) << "a row is masked whole or not at all";
    EXPECT_LE(cv::countNonZero(columns), 30);
  }
  // Masks wider than the image cover at most all of it.
  const cv::Mat all = white_pixels(
      run("TimeMasking",
          {{"time_mask_param", 500}, {"num_masks_min", 50}, {"num_masks_max", 50}, {"fill", 255}},
          black(4, 6)));
  // Fifty masks of up to 500 columns on a 6-column image; a count divisible by 4 (the row count)
  // shows that only whole columns were masked.
  EXPECT_EQ(cv::countNonZero(all) % 4, 0);
}
