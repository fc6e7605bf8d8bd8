/*
 * Drives the upload side of an import for image and video datasets. Each handler builds an
 * UploadContext from its arguments and a cloud-path rule. It then gets its partitions, either from
 * the caller or by scanning the folder and numbering them with the backend. Next it uploads the
 * annotation partition as one archive and records that archive's address. Last, for each sample
 * partition, it uploads the files and registers the items. A video partition first gets one blank
 * backend item per video, and the returned ids are paired by index with the uploaded files.
 */
#include "platform/client/upload_handlers.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "intake_helpers/intake_helpers.hpp"
#include "intake_helpers/upload/upload.hpp"
#include "platform/backend_helpers.hpp"
#include "platform/client/partition_status.hpp"
#include "platform/client/upload_batches.hpp"

namespace odp = orvane_data_processing;
namespace ih = odp::intake_helpers;

namespace orvane_data_processing::platform::client {
namespace {

constexpr const char* kSamplesUpload = "samples";
constexpr const char* kAnnotationsUpload = "annotations";

std::string lower_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// What both handlers share of their arguments.
struct UploadContext {
  // The string members are references into the caller's argument struct, so a context must not
  // outlive those arguments.
  RpcClient& rpc;
  const std::string& dataset_id;
  const std::string& source_version;
  const std::string& target_version;
  const std::string& dataset_path;
  UploadDestination destination;
  CloudPathFn cloud_path_of;
};

CloudPathFn generic_cloud_path(const std::string& dataset_id, const std::string& version,
                               const std::string& base) {
  return [=](const std::string& file) {
    return ih::get_cloud_file_path(dataset_id, version, base, file);
  };
}

// New partitions go behind the ones the dataset has (the annotation
// partition stays 0) and are registered for the version.
void register_partitions(const UploadContext& context, const Json& annotation,
                         std::vector<Json>& samples) {
  Json numbered = Json::array();
  // The records are moved into one Json array for the numbering call and moved back into samples
  // afterward, so samples ends up holding whatever that call left in numbered.
  for (Json& record : samples) numbered.push_back(std::move(record));
  ih::update_partitions_numbers(context.rpc, context.dataset_id, numbered);
  samples.clear();
  Json entries = Json::array();
  // The annotation partition, when present, comes first among the stats entries, ahead of the
  // sample partitions in their order.
  if (!annotation.is_null()) entries.push_back(ih::partition_stats_entry(annotation));
  for (Json& record : numbered) {
    entries.push_back(ih::partition_stats_entry(record));
    samples.push_back(std::move(record));
  }
  ih::create_partition_stats(context.rpc, entries, context.dataset_id, context.target_version,
                             context.source_version);
}

std::vector<std::string> text_list(const Json& files) {
  std::vector<std::string> paths;
  for (const Json& file : files) paths.push_back(file.get<std::string>());
  return paths;
}

// Partition 0: the annotation files travel as one archive, whose address the
// backend records for the import job.
void upload_annotation_partition(const UploadContext& context, const Json& annotation) {
  // A null annotation partition, whether skipped or absent, uploads nothing.
  if (annotation.is_null()) return;
  const std::string archive = ih::compress_annotation_files(
      text_list(ih::required_member(annotation, "files")), context.dataset_path);
  UploadDestination destination = context.destination;
  // Only the upload kind changes to "annotations"; the bucket, account and project come from the
  // context.
  destination.type = kAnnotationsUpload;
  const std::vector<UploadTarget> targets = add_batch_presigned_upload_urls(
      {archive},
      [&](const std::string& file) {
        return ih::get_cloud_file_path(context.dataset_id, context.target_version,
                                       context.dataset_path, file, true);
      },
      context.rpc, destination);
  upload_batch_files(targets);
  // There is exactly one target because the list holds only the archive. Its address is recorded
  // without the query string.
  const std::string& url = targets.front().presigned_url;
  const Json answer = ih::update_annotation_bucket_url(context.rpc, context.dataset_id,
                                                       annotation.value("partitionNum", Json(0)),
                                                       url.substr(0, url.find('?')));
  ih::require_success(answer, "Recording the annotation address");
  // The archive is deleted only after the address is recorded; if any earlier step throws, it
  // stays on disk.
  std::filesystem::remove(archive);
}

void register_partition_files(const UploadContext& context, const Json& partition_number,
                              Json items) {
  Json payload = Json::object();
  payload["datasetId"] = context.dataset_id;
  payload["version"] = context.target_version;
  payload["partitionNumber"] = partition_number;
  payload["items"] = std::move(items);
  ih::require_success(context.rpc.post("/v2/dataset/partition/files", payload),
                      "Registering the files of partition " + to_text(partition_number));
}

Json file_entry(const UploadTarget& target) {
  Json entry = Json::object();
  entry["filename"] = path_basename(target.local_path);
  entry["cloudPath"] = target.cloud_path;
  return entry;
}

void upload_image_partition(const UploadContext& context, const Json& partition) {
  // Both members are read before uploading, so a malformed partition fails before any file is
  // sent.
  const Json& number = ih::required_member(partition, "partitionNum");
  const std::vector<UploadTarget> targets =
      add_batch_presigned_upload_urls(text_list(ih::required_member(partition, "files")),
                                      context.cloud_path_of, context.rpc, context.destination);
  upload_batch_files(targets);
  Json items = Json::array();
  // The items follow the order of the targets, which is the order of the partition's files.
  for (const UploadTarget& target : targets) items.push_back(file_entry(target));
  register_partition_files(context, number, std::move(items));
  log_info("Partition %s: %d images uploaded and registered", to_text(number), targets.size());
}

// A video partition's "files": one path per video (whole videos) or one list
// of frame paths per video (frame layouts).
void upload_video_partition(const UploadContext& context, const Json& partition,
                            const std::string& project_id) {
  const Json& number = ih::required_member(partition, "partitionNum");
  const Json& videos = ih::required_member(partition, "files");
  const Json ids = ih::create_video_blank_dataset_items(
      number, context.rpc, context.dataset_id, context.target_version,
      static_cast<std::int64_t>(videos.size()), project_id);
  // The ids are paired with the videos by index below, so their count must match exactly.
  if (!ids.is_array() || ids.size() != videos.size()) {
    throw ValueError("the backend gave " + to_text(ids) + " for " + std::to_string(videos.size()) +
                     " blank video items");
  }
  std::vector<std::string> files;
  // Files are flattened video by video. For videos [[a, b], c], the files are a, b, c, which the
  // loop below walks in the same order.
  for (const Json& video : videos) {
    if (video.is_array()) {
      for (const Json& frame : video) files.push_back(frame.get<std::string>());
    } else {
      files.push_back(video.get<std::string>());
    }
  }
  const std::vector<UploadTarget> targets = add_batch_presigned_upload_urls(
      files, context.cloud_path_of, context.rpc, context.destination);
  upload_batch_files(targets);
  Json items = Json::array();
  std::size_t next = 0;
  for (std::size_t index = 0; index < videos.size(); ++index) {
    Json item = Json::object();
    item["datasetItemId"] = ids[index];
    if (videos[index].is_array()) {
      Json frames = Json::array();
      for (std::size_t frame = 0; frame < videos[index].size(); ++frame) {
        // next advances through the flattened targets. In that example, item 0 gets frames from
        // targets 0 and 1, and item 1 gets its video from target 2.
        frames.push_back(file_entry(targets[next++]));
      }
      item["frames"] = std::move(frames);
    } else {
      item["video"] = file_entry(targets[next++]);
    }
    items.push_back(std::move(item));
  }
  register_partition_files(context, number, std::move(items));
  log_info("Partition %s: %d videos uploaded and registered", to_text(number), videos.size());
}

// "mot" and "mscoco_video" have their own cloud-path rules; every other video type uses the
// generic one.
CloudPathFn video_cloud_path(const std::string& lower_input_type, const std::string& dataset_id,
                             const std::string& version, const std::string& base) {
  if (lower_input_type == "mot") {
    return [=](const std::string& file) {
      return ih::get_video_mot_cloud_file_path(dataset_id, version, base, file);
    };
  }
  if (lower_input_type == "mscoco_video") {
    return [=](const std::string& file) {
      return ih::get_video_mscoco_cloud_file_path(dataset_id, version, base, file);
    };
  }
  return generic_cloud_path(dataset_id, version, base);
}

// Both handlers' argument structs name these members alike.
template <typename Args>
UploadContext upload_context(const Args& args, CloudPathFn cloud_path_of) {
  // The struct must provide rpc as a pointer, plus the dataset, version, path, bucket, account and
  // project members used here. Uploads default to the "samples" kind.
  return UploadContext{
      *args.rpc,
      args.dataset_id,
      args.source_dataset_version,
      args.target_dataset_version,
      args.dataset_path,
      {kSamplesUpload, args.destination_bucket_alias, args.account_number, args.project_id},
      std::move(cloud_path_of)};
}

// The partitions a handler uploads: those its caller worked out, or those
// `work_out` gives, registered behind the dataset's own unless skipped.
template <typename Args, typename WorkOut>
std::pair<Json, std::vector<Json>> partitions_to_upload(const UploadContext& context,
                                                        const Args& args, WorkOut&& work_out) {
  // With skip_partition_status and partitions supplied, those partitions are used as given. With
  // skip but none supplied, they are worked out and not registered. Without skip, they are worked
  // out and registered, which can renumber them.
  if (args.skip_partition_status && args.images_partition_status) {
    return {args.annotation_partition_status, *args.images_partition_status};
  }
  auto [annotation, samples] = work_out();
  if (!args.skip_partition_status) register_partitions(context, annotation, samples);
  return {std::move(annotation), std::move(samples)};
}

}  // namespace

void handle_client_processing_pipelines(const ClientProcessingArgs& args) {
  const UploadContext context = upload_context(
      args, generic_cloud_path(args.dataset_id, args.target_dataset_version, args.dataset_path));
  // The annotation is uploaded before any sample partition, so a failure there stops the import
  // before any sample uploads.
  const auto [annotation, samples] = partitions_to_upload(context, args, [&] {
    PartitionStatus status =
        get_partition_status(args.dataset_path, skips_annotation_pipeline(args.input_type));
    return std::pair{std::move(status.annotation_partition), std::move(status.images_partitions)};
  });
  upload_annotation_partition(context, annotation);
  for (const Json& partition : samples) upload_image_partition(context, partition);
}

void handle_client_video_processing_pipelines(const ClientVideoProcessingArgs& args) {
  // The lower-cased type chooses the layout and the cloud-path rule, while
  // skips_annotation_pipeline still receives the type as given.
  const std::string lower_type = lower_case(args.input_type);
  const std::optional<VideoLayout> layout = video_layout(lower_type);
  // An unknown type fails before anything is scanned or uploaded.
  if (!layout) throw ValueError("No video partition builder for input type " + args.input_type);
  const UploadContext context =
      upload_context(args, video_cloud_path(lower_type, args.dataset_id,
                                            args.target_dataset_version, args.dataset_path));
  const auto [annotation, samples] = partitions_to_upload(context, args, [&] {
    VideoPartitionStatus status = get_video_partition_status(
        args.dataset_path, skips_annotation_pipeline(args.input_type), layout->get_partitions_fn,
        layout->rename_annotation_files, lower_type);
    return std::pair{std::move(status.annotation_partition), std::move(status.images_partitions)};
  });
  upload_annotation_partition(context, annotation);
  // Partitions are uploaded one at a time in order, so the first failure leaves the later
  // partitions untouched.
  for (const Json& partition : samples) upload_video_partition(context, partition, args.project_id);
}

}  // namespace orvane_data_processing::platform::client
