#pragma once
// A textured grey scene with three solid objects (pure red, green and blue)
// and their COCO boxes labelled 0, 1 and 2, so a test can tell whether a
// transform kept each label on the object it names.

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "augment_support/test_images.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::augment_testing {

struct LabelledScene {
  cv::Mat image;
  Json boxes;   // [x, y, width, height], one per object
  Json labels;  // 0 (red), 1 (green), 2 (blue)
};

inline LabelledScene labelled_scene(int rows = 150, int cols = 200) {
  LabelledScene scene;
  // Background values 80 to 160: never taken for an object's colour.
  pattern_image(rows, cols).convertTo(scene.image, CV_8U, 80.0 / 255, 80);
  const double objects[3][4] = {
      {0.10, 0.13, 0.20, 0.20}, {0.55, 0.20, 0.30, 0.27}, {0.30, 0.60, 0.30, 0.27}};
  scene.boxes = Json::array();
  scene.labels = Json::array();
  for (int label = 0; label < 3; ++label) {
    const cv::Rect rect(
        static_cast<int>(objects[label][0] * cols), static_cast<int>(objects[label][1] * rows),
        static_cast<int>(objects[label][2] * cols), static_cast<int>(objects[label][3] * rows));
    cv::Scalar colour;
    colour[label] = 255;
    scene.image(rect).setTo(colour);
    scene.boxes.push_back({rect.x, rect.y, rect.width, rect.height});
    scene.labels.push_back(label);
  }
  return scene;
}

// Shares of a box's pixels that show the object of `label` and, at most, any
// other object.
struct BoxContent {
  double own = 0;
  double others = 0;
};

inline BoxContent box_content(const cv::Mat& image, const Json& coco_box, int label) {
  const double x = coco_box[0].get<double>(), y = coco_box[1].get<double>();
  const cv::Point top_left(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  const cv::Point bottom_right(static_cast<int>(std::ceil(x + coco_box[2].get<double>())),
                               static_cast<int>(std::ceil(y + coco_box[3].get<double>())));
  const cv::Mat region =
      image(cv::Rect(top_left, bottom_right) & cv::Rect(0, 0, image.cols, image.rows));
  BoxContent content;
  if (region.empty()) return content;
  for (int object = 0; object < 3; ++object) {
    cv::Scalar low(0, 0, 0), high(60, 60, 60);
    low[object] = 200;
    high[object] = 255;
    cv::Mat match;
    cv::inRange(region, low, high, match);
    const double share = static_cast<double>(cv::countNonZero(match)) / region.total();
    if (object == label) {
      content.own = share;
    } else {
      content.others = std::max(content.others, share);
    }
  }
  return content;
}

}  // namespace orvane_data_processing::augment_testing
