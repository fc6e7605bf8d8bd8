#pragma once
// The Labelbox importer of bounding boxes (input type "labelbox"; library
// labelbox_boxes), over the Labelbox code of format_readers_common.
//
// Stage one, get_labelbox_image_details: every export file (NDJSON) gives
// one details record per image key (its external id): the split from the
// image URL's path, the URL, the size when the export gives one, and one
// box annotation per object with a name and a box ([left, top, width,
// height] in the export's pixels, with its properties), counted per class
// and split. Stage two, add_labelbox_dataset_items_details, merges them into
// the items named by that external id. The local-file step and the
// dataset download put the export's images in a local dataset folder,
// fetched by up to 10 workers.

#include <string>
#include <vector>

#include "core/json.hpp"
#include "format_readers/common/labelbox_download.hpp"
#include "format_readers/common/labelbox_export.hpp"
#include "format_readers/common/ndjson.hpp"

namespace orvane_data_processing::labelbox_boxes {

using format_readers::LabelboxDetails;
using format_readers::LabelboxDetailsMap;
using format_readers::LabelboxDownloadOptions;
using format_readers::LabelboxDownloadSummary;
using format_readers::load_ndjson;

// Stage one. An entry that cannot be read ("Error processing entry: %s")
// adds nothing; objects without a name or a box are passed over silently.
LabelboxDetails get_labelbox_image_details(const std::vector<std::string>& annotation_files);

// Stage two (see format_readers::add_labelbox_items_details).
Json add_labelbox_dataset_items_details(Json batch_dataset_items,
                                        const LabelboxDetailsMap& images_details);

// The local-file step (see format_readers::add_labelbox_local_file_paths).
Json add_labelbox_dataset_item_local_file_path(Json batch_dataset_items,
                                               const std::string& base_dataset_path);

// The export's images into `images_path`, up to options.workers (10) at once.
LabelboxDownloadSummary download_labelbox_images(const std::string& images_path,
                                                 const std::string& labelbox_annotations_path,
                                                 const LabelboxDownloadOptions& options = {});

// The local dataset folder `<dataset_id>` (relative to the current folder
// unless absolute) with the export and its images; returns `dataset_id`.
std::string download_labelbox_dataset_items(const std::string& dataset_id,
                                            const std::string& labelbox_annotations_path,
                                            const LabelboxDownloadOptions& options = {});

}  // namespace orvane_data_processing::labelbox_boxes
