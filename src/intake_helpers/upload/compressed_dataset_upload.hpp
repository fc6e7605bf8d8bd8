#pragma once
// A dataset handed over as one archive is uploaded whole; the backend finds
// it under the address returned here.

#include <string>

#include "core/json.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::intake_helpers {

// Requests a "compressed" upload address for the archive's file name, uploads
// the archive there and returns the address without its query. Throws
// BackendRequestFailed when no address is handed out for the archive and
// IoError when the upload did not succeed: a failed upload is never reported
// as an address.
std::string upload_compressed_dataset(platform::RpcClient& rpc, const std::string& dataset_path,
                                      const std::string& bucket_alias = "",
                                      const std::string& account_number = "",
                                      const Json& project_id = "");

}  // namespace orvane_data_processing::intake_helpers
