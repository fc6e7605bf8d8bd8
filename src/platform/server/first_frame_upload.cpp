/*
 * Uploads each item's first-frame image and writes the batch back as video items. first_frames_of
 * records the batch position and both paths of every item that has them. upload fetches pre-signed
 * addresses for all frames in one call, then uploads them one by one, returning the positions that
 * failed. Those positions split the batch: the rest goes to batch_update_video_dataset_items and
 * the failed ones are appended as errored.
 */
#include "platform/server/first_frame_upload.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/logging.hpp"
#include "intake_helpers/upload/presigned_upload.hpp"
#include "platform/client/upload_batches.hpp"
#include "platform/partition_items.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {
namespace {

constexpr int kUploadAttempts = 3;

struct FirstFrame {
  std::size_t element;  // its place in the batch
  std::string local_path;
  std::string cloud_path;
};

std::vector<FirstFrame> first_frames_of(const Json& batch) {
  std::vector<FirstFrame> frames;
  for (std::size_t index = 0; index < batch.size(); ++index) {
    const Json& item = batch_element_item(batch[index]);
    const Json* local = find_key(item, "first_frame_path");
    const Json* cloud = find_key(item, "bucket_upload_first_frame_path");
    // An item lacking either string path is not uploaded and not counted as failed; it is written
    // back like any other.
    if (local == nullptr || !local->is_string() || cloud == nullptr || !cloud->is_string()) {
      continue;
    }
    frames.push_back({index, local->get<std::string>(), cloud->get<std::string>()});
  }
  return frames;
}

// The batch positions of the frames that did not reach the store.
std::vector<std::size_t> upload(const std::vector<FirstFrame>& frames,
                                const ServerPipelineArgs& args) {
  std::vector<std::string> files;
  std::map<std::string, std::string> cloud_paths;
  for (const FirstFrame& frame : frames) {
    files.push_back(frame.local_path);
    // emplace keeps the first cloud path if two frames share a local path.
    cloud_paths.emplace(frame.local_path, frame.cloud_path);
  }
  std::vector<std::size_t> failed;
  std::vector<client::UploadTarget> targets;
  try {
    // targets[index] is read alongside frames[index], so the loop below relies on the targets
    // matching the files in order and count.
    targets = client::add_batch_presigned_upload_urls(
        files, [&cloud_paths](const std::string& local) { return cloud_paths.at(local); },
        *args.rpc,
        {"samples", args.destination_bucket_alias, args.account_number, args.project_id});
  } catch (const std::exception& error) {
    log_error("No upload addresses for %d first frames: %s", frames.size(),
              redact_urls_in_text(error.what()));
    // Without addresses, every frame in the batch counts as failed.
    for (const FirstFrame& frame : frames) failed.push_back(frame.element);
    return failed;
  }
  for (std::size_t index = 0; index < frames.size(); ++index) {
    // Each file gets up to kUploadAttempts tries before it counts as failed.
    const auto result = intake_helpers::upload_file(targets[index].local_path,
                                                    targets[index].presigned_url, kUploadAttempts);
    if (result != intake_helpers::UploadResult::uploaded) {
      log_error("Upload of first frame %s failed", frames[index].cloud_path);
      failed.push_back(frames[index].element);
    }
  }
  return failed;
}

}  // namespace

Json upload_first_frames_and_update(Json batch, const ServerPipelineArgs& args) {
  require_type(batch.is_array(), "batch", "a list");
  const std::vector<FirstFrame> frames = first_frames_of(batch);
  std::vector<std::size_t> failed;
  if (!frames.empty()) failed = upload(frames, args);
  for (const FirstFrame& frame : frames) {
    std::error_code ignored;
    // The error_code overload keeps a missing or locked file from throwing. Frames are removed
    // whether or not their upload succeeded.
    std::filesystem::remove(frame.local_path, ignored);
  }

  Json written = Json::array();
  Json lost = Json::array();
  for (std::size_t index = 0; index < batch.size(); ++index) {
    // Failed positions index the original batch, which stays in order until this loop.
    const bool upload_failed = std::find(failed.begin(), failed.end(), index) != failed.end();
    (upload_failed ? lost : written).push_back(std::move(batch[index]));
  }
  Json result = batch_update_video_dataset_items(std::move(written), *args.rpc, args.dataset_id,
                                                 args.target_version);
  // Failed items are appended after the written ones, so the result is not in batch order.
  for (Json& element : lost) {
    batch_element_item(element)["status"] = "errored";
    result.push_back(std::move(element));
  }
  return result;
}

}  // namespace orvane_data_processing::platform::server
