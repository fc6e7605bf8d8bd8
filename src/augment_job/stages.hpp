#pragma once
// The stage functions of the fixed augmentation pipeline, in pipeline
// order. Each takes one chunk (a Json list of item records) and returns the
// chunk for the next stage. One bad item costs that item, not its chunk: the
// stage logs it, counts it on the workspace's ItemLosses and goes on. A
// stage raises only when the whole chunk is lost (not a list, a refused
// address request, uploads that failed for good).

#include <cstddef>
#include <string>
#include <vector>

#include "augment_job/workspace.hpp"
#include "augment_support/transforms/compose.hpp"
#include "core/json.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::augment_job {

inline constexpr const char* kFilterStage = "Filter Dataset Items";
inline constexpr const char* kDownloadStage = "Download Original Images";
inline constexpr const char* kAugmentStage = "Augment Dataset Items";
inline constexpr const char* kAddressStage = "Fetch Upload Presigned URLs";
inline constexpr const char* kSaveStage = "Save Augmented Images";
inline constexpr const char* kUploadStage = "Upload Augmented Images";

// The split whose items are augmented.
inline constexpr const char* kTrainSplit = "train";

// Keeps the items that have an entry of `dataset_version` in split "train",
// with `versionInfo` cut down to that entry (the first such one: an item
// passes once). TypeError unless `batch` is a list.
Json filter_dataset_items(Json batch, const std::string& dataset_version,
                          ItemLosses* losses = nullptr);

// Downloads each item's `fileLocation` into the workspace folder under a
// name of our own (never the item's text) with the extension of its
// `filename`, which must be one the image writer knows; the path goes into
// the item's working key. Items whose download fails are left out.
Json download_images(Json batch, AugmentWorkspace& workspace);

// One composed transform per configuration, in list order. TypeError naming
// `augmentation_configs` unless it is a list; a configuration the catalogue
// refuses fails the call.
std::vector<augment_transforms::Compose> create_augmentation_fns(const Json& augmentation_configs);

// The picture at `path` as RGB; IoError when it cannot be read.
cv::Mat load_image(const std::string& path);

// The boxes of the item's (single) version entry, and for the i-th box the
// position of its annotation. Annotations without a box value (null, empty)
// are passed over; KeyError for an item without `versionInfo`, `annotation`
// or an annotation without `bbox`.
struct SourceBoxes {
  Json boxes = Json::array();
  std::vector<std::size_t> sources;
};
SourceBoxes load_bboxes(const Json& item);

// The name of a new picture made from `source_filename`: a short unique id
// and the extension of its last path component, letters as they are
// ("photo.JPG" -> "<id>.JPG"). ValueError when there is no extension or the
// image writer does not know it.
std::string new_image_name(const std::string& source_filename);

// For each source item, decoded once, and each transform in order: a new
// record (a deep copy) with the transformed boxes written back to their own
// annotations (a dropped box removes its annotation), the picture's new
// size, a new name (`filename`, `local_file_path`, `cloud_file_path` =
// dataset id + "/" + name) and `partitionNumber` 1; the picture goes on the
// workspace's board. Records come item by item, transform by transform.
Json augment_dataset_items(Json batch,
                           const std::vector<augment_transforms::Compose>& augmentation_fns,
                           const std::string& dataset_id, AugmentWorkspace& workspace);

// Asks one pre-signed address per new object (`cloud_file_path`) for the
// chunk. Raises when the backend refuses the request; an item left without
// an address is left out.
Json add_batch_presigned_upload_urls(Json batch, platform::RpcClient& rpc,
                                     const std::string& partition_type,
                                     const std::string& bucket_alias,
                                     const std::string& account_number,
                                     ItemLosses* losses = nullptr);

// Writes each picture (RGB turned to BGR) to the workspace folder under the
// record's `filename`; the picture leaves the board. A failed write leaves
// the item out.
Json save_augmented_images(Json batch, AugmentWorkspace& workspace);

// PUTs each saved file to its address, up to `max_attempts` times. Returns
// the chunk without working keys; IoError naming how many of the chunk's
// files could not be uploaded unless all were.
Json upload_batch_files(Json batch, const AugmentWorkspace& workspace, int max_attempts = 5);

}  // namespace orvane_data_processing::augment_job
