/*
 * Holds the six stage functions of the augmentation pipeline and their helpers. Each stage takes a
 * batch (a list of items) by value and returns the items that pass on to the next stage. A failure
 * on one item is recorded in the workspace losses and drops only that item. A wrong batch type, a
 * refused presigned address request or any failed upload raises for the whole batch. Decoded
 * pictures travel from the augment stage to the save stage as handles into workspace.images, not
 * inside the JSON. Each downloaded source file is deleted once it has been decoded.
 */
#include "augment_job/stages.hpp"

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <system_error>
#include <utility>

#include "augment_catalog/augment_catalog.hpp"
#include "augment_job/working_keys.hpp"
#include "augment_support/annotation_boxes.hpp"
#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "intake_helpers/upload/presigned_upload.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::augment_job {
namespace {

void require_list(const Json& batch, const char* what) {
  odp::require_type(batch.is_array(), what, "a list");
}

// The text at `key`: KeyError when absent, TypeError when not text.
const std::string& text_at(const Json& object, const char* key) {
  return odp::require_text(odp::require_key(object, key), key);
}

// Runs `handle` on every item of `batch`; an item whose handling raises is
// counted as lost and the others go on.
template <typename Handle>
void for_each_item(Json& batch, const char* stage, ItemLosses* losses, Handle handle) {
  for (Json& item : batch) {
    try {
      handle(item);
    } catch (const std::exception& error) {
      // Without a loss record the item is only logged, with URL queries removed from the reason.
      if (losses != nullptr) {
        losses->record(stage, item, error.what());
      } else {
        odp::log_error("%s: item %s left out: %s", stage, item_label(item),
                       odp::redact_urls_in_text(error.what()));
      }
    }
  }
}

// Null or {} items are skipped in the augment stage without counting as lost.
bool is_empty_item(const Json& item) {
  return item.is_null() || (item.is_object() && item.empty());
}

// The extension of the last path component, with its dot; empty when none.
std::string writable_extension(const std::string& filename) {
  // For example, "dir/pic.png" gives ".png". A name without an extension, or with a
  // non-alphanumeric character after the dot, is refused. The writer check uses a dummy file name
  // because only the extension matters to it.
  const std::string extension = odp::path_splitext(odp::path_basename(filename)).second;
  if (extension.size() < 2)
    throw odp::ValueError("no image extension in " + odp::to_repr(filename));
  for (const char c : extension.substr(1)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      throw odp::ValueError("no image extension in " + odp::to_repr(filename));
    }
  }
  if (!cv::haveImageWriter("x" + extension)) {
    throw odp::ValueError("no image writer for " + odp::to_repr(extension));
  }
  return extension;
}

// Only keys already present are updated; for example, 480 rows by 640 columns give an area of
// 307200.0.
void update_size(Json& record, const cv::Mat& picture) {
  if (record.contains("height")) record["height"] = picture.rows;
  if (record.contains("width")) record["width"] = picture.cols;
  if (record.contains("area")) record["area"] = static_cast<double>(picture.rows) * picture.cols;
}

}  // namespace

// An item is kept only when some versionInfo entry has this version as text and a train
// itemSetType. Its versionInfo is then cut down to that first matching entry. Items with no match
// are dropped without being counted as lost.
Json filter_dataset_items(Json batch, const std::string& dataset_version, ItemLosses* losses) {
  require_list(batch, "batch_dataset_items");
  Json kept = Json::array();
  for_each_item(batch, kFilterStage, losses, [&](Json& item) {
    const Json& entries = require_key(item, "versionInfo");
    odp::require_type(entries.is_array(), "versionInfo", "a list");
    for (const Json& entry : entries) {
      const Json* version = odp::find_key(entry, "version");
      if (version == nullptr || !version->is_string() || *version != dataset_version) continue;
      if (require_key(entry, "itemSetType") != kTrainSplit) continue;
      Json only = Json::array({entry});
      item["versionInfo"] = std::move(only);
      kept.push_back(std::move(item));
      return;
    }
  });
  return kept;
}

Json download_images(Json batch, AugmentWorkspace& workspace) {
  require_list(batch, "dataset_items");
  Json downloaded = Json::array();
  // A loop of its own, so the loss can be logged with the item's filename.
  for (Json& item : batch) {
    try {
      // The extension is checked before downloading, so an image that could not be written back is
      // never fetched.
      const std::string extension = writable_extension(text_at(item, "filename"));
      const std::string& url = text_at(item, "fileLocation");
      const fs::path local =
          workspace.folder / ("source-" + odp::generate_short_uuid() + extension);
      platform::download_file(url, local.string());
      item[kSourceFileKey] = local.string();
      downloaded.push_back(std::move(item));
    } catch (const std::exception& error) {
      // URL queries are removed, because the reason can quote the download URL.
      const std::string reason = odp::redact_urls_in_text(error.what());
      const Json* name = item.is_object() ? odp::find_key(item, "filename") : nullptr;
      workspace.losses.record(
          kDownloadStage, item, reason,
          odp::format_log_message("Error downloading image %s: %s",
                                  name != nullptr ? odp::to_text(*name) : item_label(item),
                                  reason));
    }
  }
  return downloaded;
}

// One Compose per configuration, in order; the first one refused raises.
std::vector<augment_transforms::Compose> create_augmentation_fns(const Json& augmentation_configs) {
  odp::require_type(augmentation_configs.is_array(), "augmentation_configs", "a list");
  std::vector<augment_transforms::Compose> fns;
  fns.reserve(augmentation_configs.size());
  for (const Json& config : augmentation_configs) {
    fns.push_back(augment_catalog::get_augmentation_compose(config));
  }
  return fns;
}

cv::Mat load_image(const std::string& path) {
  // IMREAD_COLOR yields 3-channel BGR; it is turned into RGB for the transforms, and the save
  // stage turns it back.
  const cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
  if (picture.empty())
    throw odp::IoError("cannot read the image " + fs::path(path).filename().string());
  cv::Mat rgb;
  cv::cvtColor(picture, rgb, cv::COLOR_BGR2RGB);
  return rgb;
}

// Reads only versionInfo[0], the one entry the filter left. sources maps each kept box to its
// annotation index: bboxes [b0], null, [b2] give boxes [b0, b2] and sources [0, 2].
SourceBoxes load_bboxes(const Json& item) {
  const Json& entries = require_key(item, "versionInfo");
  odp::require_type(entries.is_array(), "versionInfo", "a list");
  SourceBoxes result;
  if (entries.empty()) return result;
  const Json& annotations = require_key(entries[0], "annotation");
  if (annotations.is_null()) return result;
  odp::require_type(annotations.is_array(), "annotation", "a list");
  for (std::size_t index = 0; index < annotations.size(); ++index) {
    const Json& box = require_key(annotations[index], "bbox");
    if (box.is_null() || (box.is_array() && box.empty())) continue;
    result.boxes.push_back(box);
    result.sources.push_back(index);
  }
  return result;
}

std::string new_image_name(const std::string& source_filename) {
  return odp::generate_short_uuid() + writable_extension(source_filename);
}

Json augment_dataset_items(Json batch,
                           const std::vector<augment_transforms::Compose>& augmentation_fns,
                           const std::string& dataset_id, AugmentWorkspace& workspace) {
  require_list(batch, "batch_dataset_items");
  Json records = Json::array();
  for_each_item(batch, kAugmentStage, &workspace.losses, [&](Json& item) {
    if (is_empty_item(item)) return;
    // Copied rather than referenced, because the key is erased from the item a few lines below.
    const std::string source_file = text_at(item, kSourceFileKey);
    const cv::Mat picture = load_image(source_file);
    std::error_code ignored;
    // Errors are ignored; a leftover file only stays in the run's folder.
    fs::remove(source_file, ignored);  // decoded once; the file is no longer needed
    item.erase(kSourceFileKey);
    const SourceBoxes source = load_bboxes(item);
    Json labels = Json::array();
    // Each box's label is its position, so the surviving labels show which boxes a transform kept.
    for (std::size_t position = 0; position < source.boxes.size(); ++position)
      labels.push_back(position);
    const std::string& source_name = text_at(item, "filename");

    Json made = Json::array();
    for (const auto& transform : augmentation_fns) {
      augment_transforms::ComposeResult result = transform(picture, source.boxes, labels);
      // Each transform starts from its own copy of the item.
      Json record = item;
      // The label of each box that came back is its position in source.boxes.
      Json tagged = Json::array();
      for (std::size_t index = 0; index < result.bboxes.size(); ++index) {
        const Json& box = result.bboxes[index];
        tagged.push_back(Json::array({box[0], box[1], box[2], box[3], result.labels[index]}));
      }
      // With no source boxes the annotations are left untouched.
      if (!source.boxes.empty()) {
        augment_support::write_boxes_by_source(record["versionInfo"][0]["annotation"], tagged,
                                               source.sources);
      }
      update_size(record, result.image);
      const std::string name = new_image_name(source_name);
      record["filename"] = name;
      record["local_file_path"] = name;
      record["cloud_file_path"] = dataset_id + "/" + name;
      // Partition 1 of the new items; the job shifts it past the dataset's partitions.
      record["partitionNumber"] = 1;
      // The picture moves into the shared store; the save stage takes it back by this handle.
      record[kPictureKey] = workspace.images.put(result.image);
      made.push_back(std::move(record));
    }
    // Records are added only after every transform has succeeded, so a failing transform drops the
    // whole item.
    for (Json& record : made) records.push_back(std::move(record));
  });
  return records;
}

Json add_batch_presigned_upload_urls(Json batch, platform::RpcClient& rpc,
                                     const std::string& partition_type,
                                     const std::string& bucket_alias,
                                     const std::string& account_number, ItemLosses* losses) {
  require_list(batch, "batch");
  // An empty batch makes no request.
  if (batch.empty()) return batch;
  std::vector<std::string> names;
  names.reserve(batch.size());
  for (const Json& item : batch) {
    const Json* name = item.is_object() ? odp::find_key(item, "cloud_file_path") : nullptr;
    // Items without a text path send "" so that names stay aligned with the batch; such items are
    // then lost below.
    names.push_back(name != nullptr && name->is_string() ? name->get<std::string>() : "");
  }
  const Json urls = intake_helpers::get_batch_pre_signed_upload_urls(names, rpc, partition_type,
                                                                     bucket_alias, account_number);
  // A non-object answer fails the whole batch.
  if (!urls.is_object()) {
    throw odp::ValueError("Failed to get presigned URLs: " + odp::to_text(urls));
  }
  Json addressed = Json::array();
  for_each_item(batch, kAddressStage, losses, [&](Json& item) {
    // KeyError, and the item is lost, when the answer has no address for this path.
    const Json& url = require_key(urls, text_at(item, "cloud_file_path"));
    odp::require_type(url.is_string(), "upload address", "a str");
    item[kUploadUrlKey] = url;
    addressed.push_back(std::move(item));
  });
  return addressed;
}

Json save_augmented_images(Json batch, AugmentWorkspace& workspace) {
  require_list(batch, "batch_dataset_items");
  Json saved = Json::array();
  for_each_item(batch, kSaveStage, &workspace.losses, [&](Json& item) {
    const Json& handle = require_key(item, kPictureKey);
    // take removes the picture from the store, so each handle is used once.
    const cv::Mat picture = workspace.images.take(handle.get<std::uint64_t>());
    item.erase(kPictureKey);
    // The file name is passed through safe_component before it is joined onto the run's folder.
    const std::string name = odp::safe_component(text_at(item, "filename"));
    cv::Mat bgr;
    cv::cvtColor(picture, bgr, cv::COLOR_RGB2BGR);
    if (!cv::imwrite((workspace.folder / name).string(), bgr)) {
      throw odp::IoError("the image writer could not write " + name);
    }
    saved.push_back(std::move(item));
  });
  return saved;
}

Json upload_batch_files(Json batch, const AugmentWorkspace& workspace, int max_attempts) {
  require_list(batch, "batch");
  Json uploaded = Json::array();
  std::size_t failed = 0;
  // An item without a text address or a safe file name is counted as failed without any upload
  // attempt.
  for (Json& item : batch) {
    const Json* url = item.is_object() ? odp::find_key(item, kUploadUrlKey) : nullptr;
    const Json* name = item.is_object() ? odp::find_key(item, "local_file_path") : nullptr;
    const bool ready = url != nullptr && url->is_string() && name != nullptr && name->is_string() &&
                       odp::is_safe_component(name->get_ref<const std::string&>());
    const auto outcome =
        ready ? intake_helpers::upload_file((workspace.folder / name->get<std::string>()).string(),
                                            url->get<std::string>(), max_attempts)
              : intake_helpers::UploadResult::failed;
    if (outcome != intake_helpers::UploadResult::uploaded) {
      ++failed;
      continue;
    }
    item.erase(kUploadUrlKey);
    uploaded.push_back(std::move(item));
  }
  // Raised only after every item was tried, so one failure loses the whole batch, including its
  // uploaded items, and run_pipeline reports it as a lost batch.
  if (failed > 0) {
    throw odp::IoError(std::to_string(failed) + " of " + std::to_string(batch.size()) +
                       " augmented images could not be uploaded");
  }
  return uploaded;
}

}  // namespace orvane_data_processing::augment_job
