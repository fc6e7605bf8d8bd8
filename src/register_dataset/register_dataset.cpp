/*
 * Registers a new dataset from a local folder, a local archive or a URL. It prepares the source,
 * posts a create request to the backend, checks the answer, and only for an uncompressed local
 * folder uploads the items and reports the upload complete. LocalPreparation carries what the
 * preparation finds into the request and the upload. A compressed archive is uploaded during
 * preparation, before the dataset exists, and its URL becomes the request's sourceUrl.
 */
#include "register_dataset/register_dataset.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "intake_helpers/intake_helpers.hpp"
#include "intake_helpers/upload/upload.hpp"
#include "platform/action_status.hpp"
#include "platform/backend_helpers.hpp"
#include "platform/client/client.hpp"
#include "register_dataset/staging_tree.hpp"

namespace odp = orvane_data_processing;
namespace ih = odp::intake_helpers;
namespace client = odp::platform::client;

namespace orvane_data_processing::register_dataset {
namespace {

constexpr const char* kDatasetVersion = "v1.0";
// Sent as segmentLength only for the input types that has_segments accepts.
constexpr int kSegmentLength = 16;

// Converting each character through unsigned char keeps std::tolower defined for bytes above 127.
std::string lower_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The match ignores case, so "Video" and "FRAMES" both count as videos.
bool is_video_road(const std::string& dataset_type) {
  const std::string lower = lower_case(dataset_type);
  return lower == "video_detection" || lower == "frames" || lower == "video";
}

// Unlike is_video_road, this match is exact and case-sensitive: "MOT" does not match "mot".
bool has_segments(const std::string& input_type) {
  return input_type == "youtube_bb" || input_type == "mot" || input_type == "davis" ||
         input_type == "mscoco_video";
}

// What the preparation of a local source leaves for the create request and
// the upload.
struct LocalPreparation {
  // Held as Json because it is set either from get_size_mb or from the URL size answer. It stays 0
  // when the URL size cannot be read.
  Json dataset_size = 0;
  bool compressed = false;
  std::optional<std::string> archive_url;  // compressed road
  // Owns the staging mirror, whose path is used both for partitioning and by upload_local, so
  // prepared must outlive the upload.
  std::unique_ptr<StagingTree> staging;    // uncompressed road
  Json annotation_partition = nullptr;
  std::vector<Json> images_partitions;
  std::optional<std::int64_t> unique_videos;
  Json partition_stats = Json::array();
};

LocalPreparation prepare_local(const platform::Session& session,
                               const RegisterDatasetOptions& options) {
  LocalPreparation prepared;
  prepared.dataset_size = ih::get_size_mb(options.dataset_path);
  prepared.compressed = ih::is_file_compressed(options.dataset_path);
  log_info("Processing local dataset upload");
  // An archive is uploaded at once and the function returns early. No staging tree or partitions
  // are created and partition_stats stays empty.
  if (prepared.compressed) {
    log_info("Processing compressed dataset");
    prepared.archive_url = ih::upload_compressed_dataset(*session.rpc, options.dataset_path, "", "",
                                                         options.project_id);
    return prepared;
  }
  prepared.staging = std::make_unique<StagingTree>(options.dataset_path);
  const std::string& staged = prepared.staging->path();
  const bool skip_annotations = client::skips_annotation_pipeline(options.input_type);
  if (is_video_road(options.dataset_type)) {
    log_info("Processing video detection dataset");
    const std::string lower_type = lower_case(options.input_type);
    // For mscoco_video, frames are extracted from the videos found among both the annotation and
    // the image files before partitioning.
    if (lower_type == "mscoco_video") {
      ih::ScanResult scan = ih::scan_dataset(staged);
      std::vector<std::string> paths = std::move(scan.annotation_files);
      paths.insert(paths.end(), scan.image_files.begin(), scan.image_files.end());
      ih::extract_frames_from_videos(paths);
    }
    log_debug("calling get_video_partition_status with input_type: %s", options.input_type);
    const std::optional<client::VideoLayout> layout = client::video_layout(lower_type);
    // An input type with no video layout stops the registration before anything is created.
    if (!layout) {
      throw ValueError("No video partition builder for input type " + options.input_type);
    }
    client::VideoPartitionStatus status =
        client::get_video_partition_status(staged, skip_annotations, layout->get_partitions_fn,
                                           layout->rename_annotation_files, lower_type);
    prepared.annotation_partition = std::move(status.annotation_partition);
    prepared.images_partitions = std::move(status.images_partitions);
    prepared.unique_videos = status.unique_videos;
  } else {
    log_info("Processing image dataset");
    client::PartitionStatus status = client::get_partition_status(staged, skip_annotations);
    prepared.annotation_partition = std::move(status.annotation_partition);
    prepared.images_partitions = std::move(status.images_partitions);
  }
  // The annotation partition comes first, and only when it exists, followed by the image
  // partitions. For example, one annotation partition and two image partitions give three records.
  if (!prepared.annotation_partition.is_null()) {
    prepared.partition_stats.push_back(prepared.annotation_partition);
  }
  for (const Json& record : prepared.images_partitions) prepared.partition_stats.push_back(record);
  log_debug("partition stats: %s", prepared.partition_stats);
  return prepared;
}

// The size is only advisory: an error answer or an exception is logged and gives 0, and
// registration goes on.
Json url_dataset_size(const platform::Session& session, const RegisterDatasetOptions& options) {
  try {
    const platform::sdk::DatasetSizeAnswer answer = platform::sdk::get_dataset_size_in_mb_from_url(
        session, options.source_url, options.project_id);
    if (answer.error) {
      log_warning("Could not get dataset size: %s", answer.message);
      return 0;
    }
    return answer.size_mb;
  } catch (const std::exception& error) {
    log_error("Error getting dataset size: %s", redact_urls_in_text(error.what()));
    return 0;
  }
}

// Each partition record is turned into a stats entry. The same dataset_size appears both as
// totalSizeMB and as datasetSize.
Json create_request(const RegisterDatasetOptions& options, const std::string& source_type,
                    const std::string& source_url, const LocalPreparation& prepared) {
  Json stats = Json::array();
  for (const Json& record : prepared.partition_stats) {
    stats.push_back(ih::partition_stats_entry(record));
  }
  Json partitions_info = Json::object();
  partitions_info["totalSizeMB"] = prepared.dataset_size;
  partitions_info["partitionStats"] = std::move(stats);

  Json request = Json::object();
  request["name"] = options.dataset_name;
  request["datasetDescription"] = "";
  request["_idProject"] = options.project_id;
  request["_idUser"] = "";
  request["accountNumber"] = options.account_number;
  request["type"] = options.project_type;
  // True only for an input type of exactly "unlabeled".
  request["isUnlabeled"] = options.input_type == "unlabeled";
  request["isCreateNew"] = true;
  request["datasetType"] = options.dataset_type;
  request["source"] = source_type;
  request["isCompressedFileProvided"] = prepared.compressed;
  request["sourceUrl"] = source_url;
  request["urlType"] = options.url_type;
  request["inputType"] = options.input_type;
  request["datasetSize"] = prepared.dataset_size;
  request["newDatasetVersion"] = kDatasetVersion;
  request["partitionsInfo"] = std::move(partitions_info);
  request["computeAlias"] = options.compute_alias;
  request["targetCloudStorage"] = options.target_cloud_storage;
  request["bucketAlias"] = options.bucket_alias;
  request["bucketAliasServiceProvider"] = options.bucket_alias_service_provider;
  request["sourceCredentialAlias"] = options.source_credential_alias;
  return request;
}

void upload_local(const platform::Session& session, const RegisterDatasetOptions& options,
                  const std::string& dataset_id, const LocalPreparation& prepared) {
  if (is_video_road(options.dataset_type)) {
    log_debug("handle_client_video_processing_pipelines with input type: %s", options.input_type);
    client::handle_client_video_processing_pipelines(client::ClientVideoProcessingArgs{
        options.project_id, session.rpc, dataset_id, "", kDatasetVersion, options.input_type,
        options.source_url, prepared.staging->path(), options.bucket_alias, options.account_number,
        true, prepared.annotation_partition, prepared.images_partitions, prepared.unique_videos});
  } else {
    client::handle_client_processing_pipelines(client::ClientProcessingArgs{
        session.rpc, dataset_id, "", kDatasetVersion, options.input_type, options.source_url,
        prepared.staging->path(), options.bucket_alias, options.account_number, true,
        prepared.annotation_partition, prepared.images_partitions, options.project_id});
  }
  ih::complete_dataset_items_upload(*session.rpc, dataset_id, prepared.partition_stats);
  log_info("Dataset items uploaded successfully");
}

}  // namespace

platform::sdk::Dataset register_dataset(const platform::Session& session,
                                        const RegisterDatasetOptions& options) {
  log_info("Creating dataset: %s", options.dataset_name);
  // At least one source is required.
  if (options.source_url.empty() && options.dataset_path.empty()) {
    throw ValueError("Either source_url or dataset_path must be provided");
  }
  // When both are given, dataset_path wins and the source is local ("lu").
  const std::string source_type = options.dataset_path.empty() ? "url" : "lu";
  std::string source_url = options.source_url;
  LocalPreparation prepared;
  if (source_type == "lu") {
    prepared = prepare_local(session, options);
    // The uploaded archive's URL replaces source_url, so the import job fetches the archive.
    if (prepared.archive_url) source_url = *prepared.archive_url;
  } else {
    prepared.dataset_size = url_dataset_size(session, options);
  }

  Json request = create_request(options, source_type, source_url, prepared);
  // Encoded: a project id must not change the path or its query.
  const std::string path = "/v2/dataset/create/new?projectId=" + ih::encoded_id(options.project_id);
  log_debug("Create dataset request: %s", platform::redacted_text(request));
  // Added after the request is logged, only for segment input types.
  if (has_segments(options.input_type)) request["segmentLength"] = kSegmentLength;
  const Json response = session.rpc->post(path, request, {{"Content-Type", "application/json"}});
  log_debug("Create dataset response: %s", platform::redacted_text(response));

  // A response without "success" counts as a failure. An absent, non-string or empty message is
  // reported as "Unknown error".
  if (!platform::is_truthy(response.value("success", Json(false)))) {
    const Json* message = find_key(response, "message");
    const std::string text =
        message != nullptr && message->is_string() && !message->get<std::string>().empty()
            ? message->get<std::string>()
            : "Unknown error";
    log_error("Dataset creation failed: %s", text);
    throw Error("Dataset creation failed: " + text);
  }
  const Json& id = ih::required_member(ih::required_member(response, "data"), "_id");
  // An id that is not a string is turned into text, so a numeric id still gives a usable
  // dataset_id.
  const std::string dataset_id = id.is_string() ? id.get<std::string>() : to_text(id);
  log_info("Dataset created successfully with ID: %s", dataset_id);

  // Only an uncompressed local folder is uploaded here. An archive or a URL is left for the import
  // job to fetch.
  if (source_type == "lu" && !prepared.compressed) {
    upload_local(session, options, dataset_id, prepared);
  }
  return platform::sdk::Dataset(session, dataset_id);
}

}  // namespace orvane_data_processing::register_dataset
