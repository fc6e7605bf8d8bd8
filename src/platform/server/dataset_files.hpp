#pragma once
// Files the import job fetches into its folder: the annotation files of a
// dataset version, the dataset behind a source URL, and the media of video
// items. Every path handed back is relative to the job's folder (the
// current folder unless one is given), so the importers never see the
// folders above it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/rpc_client.hpp"
#include "platform/server/archive_extraction.hpp"

namespace orvane_data_processing::platform::server {

// GET "/v2/dataset/" + id; each URL of its `annotationPaths` is downloaded to
// "annotations/<n>/" (archives extracted there) and every file found is
// returned, in walk order. A dataset without annotation paths gives none.
std::vector<std::string> get_annotation_files(RpcClient& rpc, const std::string& dataset_id,
                                              const std::string& dataset_version,
                                              const std::filesystem::path& job_folder = {});

struct SourceDownloadLimits {
  std::uint64_t max_bytes = 50ull * 1024 * 1024 * 1024;
  std::chrono::milliseconds max_duration{std::chrono::hours(6)};
  ArchiveLimits archive;
};

inline constexpr const char* kSourceMaxMbSetting = "ORVANE_SOURCE_MAX_MB";
inline constexpr const char* kSourceMaxSecondsSetting = "ORVANE_SOURCE_MAX_SECONDS";

// The defaults, with the caps of ORVANE_SOURCE_MAX_MB (51200) and
// ORVANE_SOURCE_MAX_SECONDS (21600) when set.
SourceDownloadLimits source_download_limits();

// Downloads the dataset at `source_url` (http or https only) to "source/",
// extracts it when it is an archive (safely: see archive_extraction.hpp) and
// returns the folder that holds it: the archive's single top folder when it
// has one, else the extraction folder (a plain file: its download folder).
// Raises for other schemes, a download past the caps, or a failed transfer;
// nothing is left under a final name then.
std::string handle_source_url_dataset_download(
    const std::string& source_url, const std::filesystem::path& job_folder = {},
    const SourceDownloadLimits& limits = source_download_limits());

// The file name a URL's path ends with when it can name a local file (one
// safe path component), else `fallback`.
std::string source_file_name(const std::string& url, const std::string& fallback);

// Downloads `source_url` (http or https only) to `destination` within the
// caps; nothing is left under the final name when it fails.
void download_source_file(const std::string& source_url, const std::string& destination,
                          const SourceDownloadLimits& limits = source_download_limits());

// A Labelbox export given by URL: fetched by the road's rules into
// "labelbox_exports/<dataset id>/" of the job's folder (the current folder),
// outside the dataset folder, so copying it into "<dataset id>/annotations/"
// never lands on itself; then the images it names are fetched into
// "<dataset id>/images/" (see format_readers/common/labelbox_download.hpp).
// Returns the absolute dataset folder. A dataset id that is not one path
// component is refused (ValueError).
std::string download_labelbox_dataset(const std::string& dataset_id, RpcClient& rpc,
                                      const std::string& target_version,
                                      const std::string& source_url);

// The absolute "<job folder>/<dataset id>" of a Labelbox import.
std::string labelbox_dataset_folder(const std::string& dataset_id);

// The export files download_labelbox_dataset left for the dataset, sorted;
// none when it did not run in this folder.
std::vector<std::string> labelbox_export_files(const std::string& dataset_id);

// Puts each video item's video (`fileInfoResponse`[0].`video`.`fileLocation`)
// at "videos/<item id><extension>" and records that path in the item's
// `local_file_path`; returns the batch as processed-item entries, as the
// properties stage takes them. An item without a video, or whose download
// fails, passes on without `local_file_path`, with a warning.
Json batch_download_samples(Json batch, const std::filesystem::path& job_folder = {});

}  // namespace orvane_data_processing::platform::server
