// Writing augmented boxes back to the annotations they came from.

#include "augment_support/annotation_boxes.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using namespace odp::augment_support;

namespace {

Json annotation(const char* category, Json bbox) {
  return {{"bbox", std::move(bbox)}, {"height", 0.0}, {"width", 0.0},
          {"center", {0.0, 0.0}},    {"area", 0.0},   {"category", category}};
}

}  // namespace

TEST(AnnotationBoxes, TagsAreListPositions) {
  Json boxes = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  tag_boxes_with_positions(boxes);
  EXPECT_EQ(boxes, Json({{1, 2, 3, 4, 0}, {5, 6, 7, 8, 1}}));
  Json not_boxes = Json::array({3});
  EXPECT_THROW(tag_boxes_with_positions(not_boxes), odp::TypeError);
}

TEST(AnnotationBoxes, EachBoxGoesToItsOwnAnnotation) {
  // Boxes were read from annotations 0, 2 and 3 (1 has none); the strategy
  // dropped the first and returned the other two in reverse order.
  Json annotations = {annotation("a", {0, 0, 5, 5}), Json{{"category", "no box"}},
                      annotation("c", {10, 10, 4, 4}), annotation("d", {20, 20, 6, 2})};
  annotations[3].erase("center");
  const Json returned = {{21.5, 19, 6, 3, 2}, {11, 12, 4.5, 2, 1}};
  write_boxes_by_source(annotations, returned, {0, 2, 3});

  ASSERT_EQ(annotations.size(), 3u);  // "a" lost its box
  EXPECT_EQ(annotations[0], Json({{"category", "no box"}}));
  EXPECT_EQ(annotations[1]["category"], "c");
  EXPECT_EQ(annotations[1]["bbox"], Json({11, 12, 4.5, 2}));
  EXPECT_EQ(annotations[1]["width"], 4.5);
  EXPECT_EQ(annotations[1]["height"], 2.0);
  EXPECT_EQ(annotations[1]["area"], 9.0);
  EXPECT_EQ(annotations[1]["center"], Json({13.25, 13.0}));
  EXPECT_EQ(annotations[2]["category"], "d");
  EXPECT_EQ(annotations[2]["bbox"], Json({21.5, 19, 6, 3}));
  EXPECT_EQ(annotations[2]["area"], 18.0);
  EXPECT_FALSE(annotations[2].contains("center"));  // only where the annotation has one
}

TEST(AnnotationBoxes, RefusesBoxesThatNameNoAnnotationBeforeWriting) {
  const Json original = {annotation("a", {0, 0, 5, 5}), annotation("b", {1, 1, 2, 2})};
  struct Case {
    Json boxes;
    std::vector<std::size_t> sources;
  };
  const Case cases[] = {
      {{{1, 1, 2, 2}}, {0, 1}},     // no tag
      {{{1, 1, 2, 2, 2}}, {0, 1}},  // tag past the sources
      {{{1, 1, 2, 2, -1}}, {0, 1}},
      {{{1, 1, 2, 2, 0.0}}, {0, 1}},                 // a tag that is not an integer
      {{{1, 1, 2, 2, 0}}, {5}},                      // a source past the annotations
      {{{1, 1, 2, 2, 0}, {1, 1, 2, 2, 1}}, {1, 1}},  // two boxes for one annotation
      {{{1, "x", 2, 2, 0}}, {0}},                    // a value that is not a number
      {{{1, true, 2, 2, 0}}, {0}},
      {Json::object(), {0}},
  };
  for (const Case& c : cases) {
    Json annotations = original;
    EXPECT_THROW(write_boxes_by_source(annotations, c.boxes, c.sources), odp::ValueError)
        << c.boxes.dump();
    EXPECT_EQ(annotations, original);
  }
}
