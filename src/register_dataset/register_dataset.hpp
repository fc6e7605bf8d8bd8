#pragma once
// Registration of a new dataset from the user's side: from a local folder, a
// local archive or a URL. A local folder is measured, cut into partitions
// and, once the backend has created the dataset, uploaded and registered
// item by item; an archive is uploaded whole and a URL handed over, both for
// the import job to fetch. The user's folder is never changed: preparation
// works on a staging mirror of it, removed on every path.

#include <string>

#include "platform/sdk/sdk.hpp"
#include "platform/session.hpp"

namespace orvane_data_processing::register_dataset {

struct RegisterDatasetOptions {
  // Required.
  std::string project_id;
  std::string account_number;
  std::string dataset_name;
  // With defaults.
  std::string project_type = "detection";
  std::string dataset_type = "detection";  // "video", "frames" or "video_detection": videos
  std::string input_type = "MSCOCO";
  std::string dataset_path;  // a local folder or archive
  std::string source_url;    // used when dataset_path is empty
  std::string url_type;
  std::string bucket_alias;
  std::string compute_alias;
  std::string target_cloud_storage;
  std::string source_credential_alias;
  std::string bucket_alias_service_provider = "auto";
};

// Creates the dataset (version "v1.0") and, for a local folder, uploads its
// files and reports the end of the upload. Returns the platform's dataset
// object. Raises ValueError when neither source is given, Error("Dataset
// creation failed: <message>") when the backend refuses, and whatever the
// preparation or the upload raises (a dataset created before an upload
// failure stays).
platform::sdk::Dataset register_dataset(const platform::Session& session,
                                        const RegisterDatasetOptions& options);

}  // namespace orvane_data_processing::register_dataset
