#pragma once
// The Labelbox importer of image classes (input type "labelbox_classes";
// library labelbox_classes), over the Labelbox code of
// format_readers_common.
//
// Stage one, get_labelbox_classes_image_details: every export file (NDJSON)
// gives one details record per image key (its external id) with one class
// annotation (no geometry) per radio answer of every classification,
// counted per class and split; a classification without "radio_answer"
// fails its entry. Stage two, the local-file step and the dataset download
// are those of the box importer, except that the images are fetched one
// after the other.

#include <string>
#include <vector>

#include "core/json.hpp"
#include "format_readers/common/labelbox_download.hpp"
#include "format_readers/common/labelbox_export.hpp"
#include "format_readers/common/ndjson.hpp"

namespace orvane_data_processing::labelbox_classes {

using format_readers::LabelboxDetails;
using format_readers::LabelboxDetailsMap;
using format_readers::LabelboxDownloadOptions;
using format_readers::LabelboxDownloadSummary;
using format_readers::load_ndjson;

// Downloads one after the other, on the calling thread.
LabelboxDownloadOptions sequential_download_options();

LabelboxDetails get_labelbox_classes_image_details(
    const std::vector<std::string>& annotation_files);

Json add_labelbox_classes_dataset_items_details(Json batch_dataset_items,
                                                const LabelboxDetailsMap& images_details);

Json add_labelbox_classes_dataset_item_local_file_path(Json batch_dataset_items,
                                                       const std::string& base_dataset_path);

LabelboxDownloadSummary download_labelbox_classes_images(
    const std::string& images_path, const std::string& labelbox_annotations_path,
    const LabelboxDownloadOptions& options = sequential_download_options());

std::string download_labelbox_classes_dataset(
    const std::string& dataset_id, const std::string& labelbox_annotations_path,
    const LabelboxDownloadOptions& options = sequential_download_options());

}  // namespace orvane_data_processing::labelbox_classes
