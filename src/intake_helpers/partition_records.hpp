#pragma once
// The partition record every partition builder returns, and the four-key form
// of it that travels to the backend.
//
// A record is a Json object with the keys, in this order:
//   "partitionNum"  0 for the annotation partition; sample partitions 1, 2, ...
//   "sampleCount"   files, videos or frames, as each builder states
//   "diskSizeMB"    the byte total in whole MiB, rounded up
//   "type"          SAMPLES_PARTITION_TYPE or ANNOTATION_PARTITION_TYPE
//   "files"         member paths: a flat list, or one list of frame paths per
//                   video for the layouts stored as frames

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace orvane_data_processing::intake_helpers {

Json make_partition_record(std::int64_t partition_num, std::int64_t sample_count,
                           std::int64_t total_bytes, std::string_view type, Json files);

// The record without "files", as the backend receives it.
Json partition_stats_entry(const Json& record);

// What a video partition builder returns: the records in partition order and
// the number of distinct videos it found.
struct VideoPartitionResult {
  std::vector<Json> partitions;
  std::int64_t unique_videos = 0;
};

// A video partition builder, chosen by input type and called with the
// dataset's file paths.
using VideoPartitionsFn = std::function<VideoPartitionResult(const std::vector<std::string>&)>;

}  // namespace orvane_data_processing::intake_helpers
