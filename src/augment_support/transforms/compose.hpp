#pragma once
// The composing step: runs a list of transforms over one image and carries
// COCO boxes and one label field along. Boxes are validated on entry, moved
// by geometric transforms, clipped to the image after every transform and
// dropped once they have no area left; the labels stay aligned with the
// boxes that remain.

#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "augment_support/transforms/transform.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::augment_transforms {

struct BboxParams {
  std::string format = "coco";
  std::vector<std::string> label_fields;
};

struct ComposeResult {
  cv::Mat image;
  Json bboxes;  // list of [x, y, width, height]
  Json labels;  // the label field, aligned with `bboxes`
};

class Compose {
 public:
  // ValueError for a box format other than "coco" or more than one label field.
  Compose(std::vector<std::unique_ptr<Transform>> transforms, BboxParams bbox_params = {});

  // Applies each transform with its probability `p`. `bboxes` must be a list
  // of boxes of at least four numbers; `labels` (when a label field is set) a
  // list of the same length. A box that is untouched by every transform comes
  // back exactly as given; a moved or clipped one as four floats (values past
  // the fourth are carried along).
  ComposeResult operator()(const cv::Mat& image, const Json& bboxes = Json::array(),
                           const Json& labels = Json::array()) const;

  // The transform at `index`; IndexError past the end.
  const Transform& operator[](std::size_t index) const;
  std::size_t size() const { return transforms_.size(); }
  const BboxParams& bbox_params() const { return bbox_params_; }
  // "Compose([T(...)], bbox_params={'format': 'coco', 'label_fields': [...]})"
  std::string repr() const;

 private:
  std::vector<std::unique_ptr<Transform>> transforms_;
  BboxParams bbox_params_;
};

// The composition every strategy builds: one transform, COCO boxes, the label
// field "class_labels".
Compose compose_with_coco_boxes(std::unique_ptr<Transform> transform);

}  // namespace orvane_data_processing::augment_transforms
