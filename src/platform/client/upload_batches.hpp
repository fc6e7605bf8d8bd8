#pragma once
// Uploading a list of local files: cloud paths, pre-signed addresses (asked
// for 100 names at a time) and parallel PUTs.

#include <functional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::platform::client {

struct UploadTarget {
  std::string local_path;
  std::string cloud_path;
  std::string presigned_url;
};

// The cloud path of one local file (the layout's rule of cloud_paths.hpp).
using CloudPathFn = std::function<std::string(const std::string& local_path)>;

inline constexpr std::size_t kPresignedBatch = 100;
inline constexpr std::size_t kUploadWorkers = 15;

struct UploadDestination {
  std::string type;  // the upload kind: "samples", "annotations"
  std::string bucket_alias;
  std::string account_number;
  Json project_id = "";
};

// One target per file, in order. Raises when the backend refuses a batch of
// addresses or leaves a name without one.
std::vector<UploadTarget> add_batch_presigned_upload_urls(const std::vector<std::string>& files,
                                                          const CloudPathFn& cloud_path_of,
                                                          RpcClient& rpc,
                                                          const UploadDestination& destination);

// PUTs every file to its address with kUploadWorkers workers; raises
// IoError naming how many were not uploaded unless all of them were.
void upload_batch_files(const std::vector<UploadTarget>& targets);

}  // namespace orvane_data_processing::platform::client
