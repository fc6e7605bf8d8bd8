// The video probe of the frame-based importer: the shared probe without the
// video's length, its failures printed as "Error: <why>" on standard output.

#include "format_readers/common/video_probe.hpp"
#include "format_readers/framecoco_import/framecoco_import.hpp"

namespace orvane_data_processing::framecoco_import {

std::optional<Json> get_video_metadata(const std::string& presigned_url) {
  format_readers::VideoProbeOptions options;
  options.failure_report = format_readers::ProbeFailureReport::standard_output;
  const std::optional<format_readers::VideoMetadata> metadata =
      format_readers::probe_video(presigned_url, options);
  if (!metadata) return std::nullopt;
  // Without a measured length the record holds width, height, fps and
  // first_frame_path, in this order.
  return metadata->to_json();
}

}  // namespace orvane_data_processing::framecoco_import
