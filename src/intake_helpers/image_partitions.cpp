/*
 * Cuts the image list, in the order given, into sample partitions of at most
 * MAX_PARTITION_SIZE_BYTES each, and builds the single annotation partition 0. The image builder
 * keeps one running file list with its byte total and turns it into a record through one lambda,
 * both when the next file would overflow it and at the end.
 */
#include <utility>

#include "core/logging.hpp"
#include "intake_helpers/constants.hpp"
#include "intake_helpers/file_status.hpp"
#include "intake_helpers/partitions.hpp"
#include "intake_helpers/sizes.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {

std::vector<Json> get_images_partitions(const std::vector<std::string>& image_files) {
  log_debug("Creating image partitions");
  std::vector<Json> partitions;
  Json current_partition = Json::array();
  std::int64_t current_size = 0;
  // The record number is the count of closed partitions plus one, so the first sample partition is
  // 1; std::exchange hands over the file list and leaves an empty array ready for the next image.
  const auto close_partition = [&] {
    const auto count = static_cast<std::int64_t>(current_partition.size());
    partitions.push_back(make_partition_record(static_cast<std::int64_t>(partitions.size()) + 1,
                                               count, current_size, SAMPLES_PARTITION_TYPE,
                                               std::exchange(current_partition, Json::array())));
    current_size = 0;
  };
  for (const std::string& file_path : image_files) {
    const std::int64_t file_size = file_size_or_throw(file_path);
    // With limit L and sizes L-1 then 2: L-1 fits, then L-1+2 > L closes partition 1 and the
    // 2-byte file opens partition 2. The emptiness test lets a file larger than L open a partition
    // alone instead of closing an empty one.
    if (current_size + file_size > MAX_PARTITION_SIZE_BYTES && !current_partition.empty()) {
      close_partition();
    }
    current_partition.push_back(file_path);
    current_size += file_size;
  }
  // Closes the trailing partition; an empty input list gives no partitions at all.
  if (!current_partition.empty()) close_partition();
  log_debug("Created %d image partitions", partitions.size());
  return partitions;
}

Json get_annotations_partition(const std::vector<std::string>& annotation_files) {
  log_debug("Creating annotations partition");
  std::int64_t total_bytes = 0;
  // get_size_bytes counts a missing path as 0, so unlike the image builder this one does not fail
  // on a missing file.
  for (const std::string& path : annotation_files) total_bytes += get_size_bytes(path);
  return make_partition_record(0, static_cast<std::int64_t>(annotation_files.size()), total_bytes,
                               ANNOTATION_PARTITION_TYPE, annotation_files);
}

}  // namespace orvane_data_processing::intake_helpers
