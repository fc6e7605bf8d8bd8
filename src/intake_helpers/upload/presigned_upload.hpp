#pragma once
// Files reach object storage without passing through the backend: one
// backend request hands out a pre-signed address per file name, then each
// file is PUT straight to its address.

#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::intake_helpers {

// Asks the backend for one pre-signed upload address per name. Returns the
// answer's `data` (name -> address) when it succeeded, otherwise its
// `message` (text), after an error line. Backend client errors pass through.
Json get_batch_pre_signed_upload_urls(const std::vector<std::string>& cloud_file_paths,
                                      platform::RpcClient& rpc, const std::string& type,
                                      const std::string& bucket_alias = "",
                                      const std::string& account_number = "",
                                      const Json& project_id = "");

enum class UploadResult {
  uploaded,      // a PUT was answered with a 2xx status
  failed,        // no address, or the last attempt ended in an error
  inconclusive,  // the last answer was neither 2xx nor an error status, or no attempt was made
};

// PUTs the file's bytes (streamed from disk) to `presigned_url`, up to
// `max_attempts` times without pause. Never throws for upload problems; the
// address's query never reaches a log line.
UploadResult upload_file(const std::string& local_path, const std::string& presigned_url,
                         int max_attempts = 5);

}  // namespace orvane_data_processing::intake_helpers
