#pragma once
// The two upload handlers of a local dataset: images, and videos (whole
// video files or folders of frames).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/rpc_client.hpp"

namespace orvane_data_processing::platform::client {

struct ClientProcessingArgs {
  std::shared_ptr<RpcClient> rpc;
  std::string dataset_id;
  std::string source_dataset_version;
  std::string target_dataset_version;
  std::string input_type;
  std::string source_URL;
  std::string dataset_path;
  std::string destination_bucket_alias;
  std::string account_number;
  // With false the partitions are worked out here and registered (behind
  // the dataset's existing ones); with true the two below are used.
  bool skip_partition_status = false;
  Json annotation_partition_status = nullptr;  // a partition record or null
  std::optional<std::vector<Json>> images_partition_status;
  std::string project_id;
};

// Uploads the annotation partition and every image partition, registering
// each image as an item. Returns when everything is uploaded; raises on the
// first failure.
void handle_client_processing_pipelines(const ClientProcessingArgs& args);

struct ClientVideoProcessingArgs {
  std::string project_id;
  std::shared_ptr<RpcClient> rpc;
  std::string dataset_id;
  std::string source_dataset_version;
  std::string target_dataset_version;
  std::string input_type;
  std::string source_URL;
  std::string dataset_path;
  std::string destination_bucket_alias;
  std::string account_number;
  bool skip_partition_status = false;
  Json annotation_partition_status = nullptr;
  std::optional<std::vector<Json>> images_partition_status;
  std::optional<std::int64_t> unique_videos;
};

// The same for videos: each sample partition gets one blank item per video,
// then its files are uploaded and each item is given its video (whole video
// layouts) or its frames in order (frame layouts).
void handle_client_video_processing_pipelines(const ClientVideoProcessingArgs& args);

}  // namespace orvane_data_processing::platform::client
