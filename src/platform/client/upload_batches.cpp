/*
 * Uploads a list of local files in two steps that must run in this order.
 * add_batch_presigned_upload_urls gives each file a cloud path from the caller's rule, then asks
 * the backend for pre-signed addresses kPresignedBatch names at a time. upload_batch_files then
 * PUTs each file to the address it was given, on a thread pool, and reports every failure at once.
 */
#include "platform/client/upload_batches.hpp"

#include <algorithm>
#include <future>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "core/thread_pool.hpp"
#include "intake_helpers/upload/upload.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::client {

std::vector<UploadTarget> add_batch_presigned_upload_urls(const std::vector<std::string>& files,
                                                          const CloudPathFn& cloud_path_of,
                                                          RpcClient& rpc,
                                                          const UploadDestination& destination) {
  std::vector<UploadTarget> targets;
  targets.reserve(files.size());
  // Targets keep the order of the files, and each one's cloud path is fixed before any address is
  // requested.
  for (const std::string& file : files) targets.push_back({file, cloud_path_of(file), {}});
  // The address requests go in groups; for example, 250 files make requests for targets 0-99,
  // 100-199 and 200-249.
  for (std::size_t first = 0; first < targets.size(); first += kPresignedBatch) {
    const std::size_t end = std::min(targets.size(), first + kPresignedBatch);
    std::vector<std::string> names;
    for (std::size_t index = first; index < end; ++index)
      names.push_back(targets[index].cloud_path);
    const Json urls = intake_helpers::get_batch_pre_signed_upload_urls(
        names, rpc, destination.type, destination.bucket_alias, destination.account_number,
        destination.project_id);
    // A non-object answer counts as a refusal of the whole batch.
    if (!urls.is_object()) {
      throw intake_helpers::BackendRequestFailed("pre-signed upload addresses refused: " +
                                                 to_text(urls));
    }
    for (std::size_t index = first; index < end; ++index) {
      // Addresses are looked up by cloud path, so two files mapping to the same cloud path get the
      // same address.
      const Json* url = find_key(urls, targets[index].cloud_path);
      if (url == nullptr || !url->is_string()) {
        throw ValueError("no upload address for " + targets[index].cloud_path);
      }
      targets[index].presigned_url = url->get<std::string>();
    }
  }
  return targets;
}

void upload_batch_files(const std::vector<UploadTarget>& targets) {
  std::vector<std::future<intake_helpers::UploadResult>> uploads;
  uploads.reserve(targets.size());
  {
    // There are at most kUploadWorkers threads and at least one, so an empty list still builds a
    // valid pool. Each task captures its target by reference, which relies on targets outliving
    // the futures.
    ThreadPool pool(std::min(kUploadWorkers, std::max<std::size_t>(1, targets.size())));
    for (const UploadTarget& target : targets) {
      uploads.push_back(pool.submit([&target] {
        return intake_helpers::upload_file(target.local_path, target.presigned_url);
      }));
    }
  }
  std::size_t failed = 0;
  // Results are collected in target order. Every failed file is logged and counted, and a single
  // IoError is raised after all of them are checked.
  for (std::size_t index = 0; index < uploads.size(); ++index) {
    if (uploads[index].get() != intake_helpers::UploadResult::uploaded) {
      ++failed;
      log_error("Upload of %s failed", targets[index].local_path);
    }
  }
  if (failed > 0) {
    throw IoError(std::to_string(failed) + " of " + std::to_string(targets.size()) +
                  " files were not uploaded");
  }
  log_info("Uploaded %d files", targets.size());
}

}  // namespace orvane_data_processing::platform::client
