/*
 * Works out the partitions of a local dataset folder. It scans the folder, builds the annotation
 * partition unless that pipeline is skipped, and builds the sample partitions with an image rule
 * or with a video builder. video_layout maps a lower-case input type to a builder and a rename
 * flag, and get_video_partition_status takes both as arguments. skips_annotation_pipeline decides
 * whether annotation files are read at all.
 */
#include "platform/client/partition_status.hpp"

#include <utility>

#include "core/logging.hpp"
#include "intake_helpers/intake_helpers.hpp"
#include "intake_helpers/upload/upload.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::client {

// Compared as given, so case matters, and any type containing "labelbox" anywhere is skipped.
bool skips_annotation_pipeline(const std::string& input_type) {
  return input_type == "imagenet" || input_type == "unlabeled" || input_type == "video_imagenet" ||
         input_type.find("labelbox") != std::string::npos;
}

namespace {

// "mscoco_video": frame folders (a registered dataset, its videos cut into
// frames) by the frame rule; a dataset of whole videos (a source URL) by the
// whole-file rule, which makes its items clip-level.
intake_helpers::VideoPartitionResult mscoco_video_partitions(
    const std::vector<std::string>& files) {
  // Frame folders are tried first. Only when that rule yields no partitions is the list read as
  // whole videos by the kinetics rule.
  intake_helpers::VideoPartitionResult frames = intake_helpers::get_video_mscoco_partitions(files);
  if (!frames.partitions.empty()) return frames;
  return intake_helpers::get_kinetics_partitions(files);
}

}  // namespace

// Only exact lower-case names match, so callers must lower-case the input type first. Only "mot"
// and "davis" set the rename flag.
std::optional<VideoLayout> video_layout(const std::string& lower_input_type) {
  using namespace intake_helpers;
  if (lower_input_type == "youtube_bb") return VideoLayout{&get_youtube_bb_partitions, false};
  if (lower_input_type == "mot") return VideoLayout{&get_mot_partitions, true};
  if (lower_input_type == "davis") return VideoLayout{&get_davis_partitions, true};
  if (lower_input_type == "video_imagenet") {
    return VideoLayout{&get_video_imagenet_partitions, false};
  }
  if (lower_input_type == "kinetics") return VideoLayout{&get_kinetics_partitions, false};
  if (lower_input_type == "mscoco_video") return VideoLayout{&mscoco_video_partitions, false};
  return std::nullopt;
}

PartitionStatus get_partition_status(const std::string& dataset_path,
                                     bool skip_annotation_pipeline) {
  intake_helpers::ScanResult scan = intake_helpers::scan_dataset(dataset_path);
  PartitionStatus status;
  // The annotation partition stays null when it is skipped or no annotation files were found,
  // while the image partitions are built either way.
  if (!skip_annotation_pipeline && !scan.annotation_files.empty()) {
    status.annotation_partition = intake_helpers::get_annotations_partition(scan.annotation_files);
  }
  status.images_partitions = intake_helpers::get_images_partitions(scan.image_files);
  log_info("Partitions of %s: %d sample partitions, %s annotation partition", dataset_path,
           status.images_partitions.size(), status.annotation_partition.is_null() ? "no" : "one");
  return status;
}

VideoPartitionStatus get_video_partition_status(
    const std::string& dataset_path, bool skip_annotation_pipeline,
    const intake_helpers::VideoPartitionsFn& get_partitions_fn, bool rename_annotation_files,
    const std::string& input_type) {
  // "davis" folders are restructured before the scan, so the scan sees the new layout.
  if (input_type == "davis") intake_helpers::restructure_davis_dataset(dataset_path);
  intake_helpers::ScanResult scan =
      intake_helpers::scan_dataset(dataset_path, rename_annotation_files, input_type);
  // Renaming applies only to "mot" and "davis", even when the flag is set for another type. The
  // returned names replace the scanned ones, so the annotation partition is built from the renamed
  // names.
  if (rename_annotation_files && (input_type == "mot" || input_type == "davis")) {
    for (std::string& file : scan.annotation_files) {
      file = input_type == "mot" ? intake_helpers::rename_mot_file(file)
                                 : intake_helpers::rename_davis_file(file);
    }
  }
  VideoPartitionStatus status;
  if (!skip_annotation_pipeline && !scan.annotation_files.empty()) {
    status.annotation_partition = intake_helpers::get_annotations_partition(scan.annotation_files);
  }
  // The builder sees only the scanned image files. Annotation files never enter the video
  // partitions.
  intake_helpers::VideoPartitionResult videos = get_partitions_fn(scan.image_files);
  status.images_partitions = std::move(videos.partitions);
  status.unique_videos = videos.unique_videos;
  return status;
}

}  // namespace orvane_data_processing::platform::client
