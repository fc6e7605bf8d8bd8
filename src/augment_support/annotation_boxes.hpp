#pragma once
// Boxes on their way from an item's annotations through the strategies and
// back, matched by identity rather than position: strategies may drop boxes
// (clipped away, no area left), so the k-th box that comes back is not
// necessarily the k-th that went in.
//
// The caller reads the boxes of one annotation list, remembering for the
// i-th box the index of its annotation (`sources[i]`), and tags each box
// with i as a fifth value. Strategies and the composing step carry values
// past the fourth along, so every box that comes back still names its
// annotation:
//
//   Json boxes = ...;                      // boxes[i] read from annotations[sources[i]]
//   tag_boxes_with_positions(boxes);       // [x, y, w, h] -> [x, y, w, h, i]
//   Json augmented = strategy.apply(image, boxes).bboxes;
//   write_boxes_by_source(annotations, augmented, sources);
//
// Link `augment_annotation_boxes`.

#include <cstddef>
#include <vector>

#include "core/json.hpp"

namespace orvane_data_processing::augment_support {

// Appends to every box of the list `boxes` its position in the list.
// TypeError for a value that is not a list of lists.
void tag_boxes_with_positions(Json& boxes);

// The tag `box` carries as its fifth value. ValueError unless the box is a
// list holding one that is an index below `tag_count`.
std::size_t box_source_tag(const Json& box, std::size_t tag_count);

// Writes the augmented `boxes` into the annotation list `annotations`. Each
// box carries a tag t as its fifth value, and `sources[t]` is the index of
// the annotation it was read from. That annotation's "bbox" becomes the
// box's first four values; its "width", "height", "area" and a two-number
// "center" are recomputed where it has them (as floats). Then every
// annotation holding a box (a truthy "bbox") that received none is removed:
// its box was dropped, when read or by a strategy. Annotations without a box
// stay; the order of those kept is unchanged.
//
// ValueError, before anything is changed, for a box without a tag or with a
// value among its first four that is not a number, a tag that is not an
// index of `sources`, a source that is not an index of `annotations`, or two
// boxes bound for one annotation. TypeError when `annotations` is not a list
// of objects.
void write_boxes_by_source(Json& annotations, const Json& boxes,
                           const std::vector<std::size_t>& sources);

}  // namespace orvane_data_processing::augment_support
