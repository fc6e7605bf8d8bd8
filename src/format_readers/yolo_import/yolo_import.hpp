#pragma once
// The YOLO importer (input type "yolo"; library yolo_import).
//
// Stage one, get_yolo_image_details: the label files (one per image, lines
// of normalised boxes) and the first YAML class list of the annotation
// files become per-image details keyed by the label file's stem, the stems
// of label files without a box, and per-class counts by split. Label files
// are read on a thread pool and merged in list order, so results and log
// lines equal those of one pass. Boxes stay normalised here.
//
// Stage two, add_yolo_dataset_items_details: each item finds its details
// by its file name without the extension, and takes a copy of them.
//
// A stem met in label files of different splits (train/0001.txt and
// val/0001.txt) is stored under "split/stem" for each split, with one
// warning per stem, and stage two tries "split/stem" (the split of the
// item's fileLocation) before "stem"; so such images keep their own boxes.
//
// Stored items carry COCO pixel boxes: convert_item_annotations_to_coco
// (box_conversion.hpp) converts against the measured image size.

#include <string>
#include <vector>

#include "core/json.hpp"
#include "format_readers/common/details_index.hpp"
#include "format_readers/common/importer_records.hpp"
#include "format_readers/yolo_import/box_conversion.hpp"

namespace orvane_data_processing::yolo_import {

struct YoloImageDetails {
  std::string split_type;
  std::string file_name;  // the label stem
  std::vector<format_readers::AnnotationRecord> annotations;

  // {"splitType", "file_name", "annotations"}.
  Json to_json() const;
};

using YoloDetailsMap = format_readers::DetailsIndex<YoloImageDetails>;

struct YoloImageDetailsResult {
  YoloDetailsMap images_details;
  std::vector<std::string> missing_annotations;  // stems of label files without a box
  format_readers::ClasswiseSplitCounts classwise_splits;
};

// Paths ending in ".txt" (any case) are label files, the first ending in
// ".yaml" is the class list; others are ignored. Never throws for what the
// files hold: bad lines, files and class lists are logged and passed over.
YoloImageDetailsResult get_yolo_image_details(const std::vector<std::string>& annotation_files);

// Merges the details into each item of the batch (a list of dataset items)
// and returns {"sample_details": item, "is_complete": bool} per kept item;
// complete when image_height and image_width hold values that are not null.
// An item whose key has no details is left out with the warning "'<key>'
// not found in images_details". KeyError or TypeError for an item without a
// text `filename`.
Json add_yolo_dataset_items_details(Json batch_dataset_items, const YoloDetailsMap& images_details);

}  // namespace orvane_data_processing::yolo_import
