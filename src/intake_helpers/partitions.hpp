#pragma once
// The partition builders: a dataset's files cut into numbered partitions of
// at most MAX_PARTITION_SIZE_BYTES each, for upload one partition at a time.
//
// Every sample builder packs its samples (a file, or a whole video) in turn
// into the running partition and closes it when the next sample would take
// it past the limit; a partition may hold exactly the limit, a sample is
// never split, a closed partition never takes a later sample, and none is
// empty. A sample larger than the limit fills a partition of its own.

#include <string>
#include <vector>

#include "core/json.hpp"
#include "intake_helpers/partition_records.hpp"

namespace orvane_data_processing::intake_helpers {

// Image files in the order given, every one measured (none filtered). A
// missing file fails the call (FileNotFoundError).
std::vector<Json> get_images_partitions(const std::vector<std::string>& image_files);

// All annotation files as partition 0, whatever their total size.
Json get_annotations_partition(const std::vector<std::string>& annotation_files);

// Whole video files (existing, ending ".mp4", ".avi", ".mov" or ".mkv"),
// largest first; flat "files". The two layouts share the rule.
VideoPartitionResult get_kinetics_partitions(const std::vector<std::string>& video_files);
VideoPartitionResult get_video_imagenet_partitions(const std::vector<std::string>& video_files);

// Frame files named <video id>_<frame number>.jpg|.png, grouped by name.
VideoPartitionResult get_youtube_bb_partitions(const std::vector<std::string>& video_files);

// JPEG frames <partition folder>/<video folder>/<frame number>.jpg|.jpeg,
// keyed "<partition folder>_<video folder>".
VideoPartitionResult get_davis_partitions(const std::vector<std::string>& video_files);

// JPEG frames under <split>/<video id>/..., keyed "<split>/<video id>";
// "sampleCount" counts frames.
VideoPartitionResult get_video_mscoco_partitions(const std::vector<std::string>& video_files);

// Frames .../<sequence>/img*/<frame number>.jpg|.png, keyed by sequence.
VideoPartitionResult get_mot_partitions(const std::vector<std::string>& video_files);

}  // namespace orvane_data_processing::intake_helpers
