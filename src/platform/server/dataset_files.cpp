/*
 * Fetches remote files into a job's folder and hands back paths in the form the importers use.
 * job_path pairs that shown form with the on-disk path: both are relative when no job folder is
 * given. Each download lands in its own ".download" folder. unpack_into then extracts it or moves
 * it into its target folder, and the emptied download folder is removed. Annotation URLs come from
 * the dataset record; source URLs are limited to http and https under size and time caps read from
 * the environment. Video items of a batch get their file fetched and a local_file_path recorded.
 */
#include "platform/server/dataset_files.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::platform::server {
namespace {

// A path below the job's folder: as the importers see it (relative unless
// the caller named a folder) and as the file system reaches it.
struct JobPath {
  std::string shown;
  fs::path on_disk;
};

JobPath job_path(const fs::path& job_folder, const std::string& relative) {
  // With no job folder both forms are the relative path itself, so "source" stays "source". With
  // job folder "/jobs/7" both become "/jobs/7/source".
  if (job_folder.empty()) return {relative, fs::path(relative)};
  const fs::path joined = job_folder / relative;
  return {joined.string(), joined};
}

bool has_http_scheme(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "http" || scheme == "https";
}

// Every regular file below `folder` (relative form `shown`), sorted so
// importers see one order whatever the file system lists.
std::vector<std::string> files_below(const JobPath& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder.on_disk)) {
    // is_regular_file follows links, so the symlink test is what keeps links to regular files out
    // of the list.
    if (entry.is_regular_file() && !entry.is_symlink()) {
      // Each path is made relative to the walked folder and re-joined to the shown form. For
      // example, "<on_disk>/a/b.json" becomes "annotations/0/a/b.json".
      files.push_back(
          path_join({folder.shown, fs::relative(entry.path(), folder.on_disk).string()}));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Unpacks `file` (when it is an archive) into `folder`, or moves it there.
void unpack_into(const fs::path& file, const fs::path& folder, const ArchiveLimits& limits) {
  if (is_extractable_archive(file)) {
    const ExtractionResult result = extract_archive(file, folder, limits);
    log_info("Extracted %d files from %s (%d members left out)", result.files,
             file.filename().string(), result.refused);
  } else {
    fs::create_directories(folder);
    // The moved file keeps its name inside the target folder.
    fs::rename(file, folder / file.filename());
  }
  // After extraction this deletes the archive. After a rename nothing is left at `file`, and the
  // non-throwing fs::remove just returns false.
  fs::remove(file);
}

std::int64_t positive_setting(const char* name, std::int64_t fallback) {
  const char* value = std::getenv(name);
  // An unset or empty variable takes the fallback. A set value must parse to more than zero, or a
  // ValueError names the variable.
  if (value == nullptr || *value == '\0') return fallback;
  const std::int64_t parsed = parse_int(value);
  if (parsed <= 0) throw ValueError(std::string(name) + " must be a positive whole number");
  return parsed;
}

}  // namespace

SourceDownloadLimits source_download_limits() {
  SourceDownloadLimits limits;
  limits.max_bytes =
      static_cast<std::uint64_t>(positive_setting(kSourceMaxMbSetting, 51200)) * 1024 * 1024;
  // For example, 21600 seconds is six hours, stored in the millisecond field. The archive limits
  // stay at their defaults.
  limits.max_duration = std::chrono::seconds(positive_setting(kSourceMaxSecondsSetting, 21600));
  return limits;
}

std::vector<std::string> get_annotation_files(RpcClient& rpc, const std::string& dataset_id,
                                              const std::string& dataset_version,
                                              const fs::path& job_folder) {
  const Json response = rpc.get("/v2/dataset/" + url_encode(dataset_id));
  const Json& dataset = require_backend_data(response, "dataset request");
  const Json* paths = find_key(dataset, "annotationPaths");
  // A missing or null key gives no files, but any other non-list value raises through
  // require_type.
  if (paths == nullptr || paths->is_null()) return {};
  require_type(paths->is_array(), "annotationPaths", "a list");
  std::vector<std::string> files;
  for (std::size_t index = 0; index < paths->size(); ++index) {
    const Json& url = (*paths)[index];
    require_type(url.is_string(), "annotation path", "a str");
    // Each URL gets a folder named by its position, so identical file names from two URLs cannot
    // collide.
    const std::string folder = "annotations/" + std::to_string(index);
    const JobPath download =
        job_path(job_folder, folder + ".download/" + source_file_name(url, "annotations"));
    download_file(url.get<std::string>(), download.on_disk.string());
    const JobPath target = job_path(job_folder, folder);
    // Annotation archives use default ArchiveLimits, not the source-download caps.
    unpack_into(download.on_disk, target.on_disk, ArchiveLimits{});
    // This removes the ".download" folder, which is empty once unpack_into has deleted the file.
    fs::remove(download.on_disk.parent_path());
    // Only this URL's folder is scanned. The result is therefore grouped by URL order and sorted
    // within each group.
    const std::vector<std::string> found = files_below(target);
    files.insert(files.end(), found.begin(), found.end());
  }
  // The version is used here only for the log line.
  log_info("Annotation files of dataset %s version %s: %d", dataset_id, dataset_version,
           files.size());
  return files;
}

std::string source_file_name(const std::string& url, const std::string& fallback) {
  std::string name;
  try {
    // A ValueError while parsing is swallowed, so a malformed URL never aborts naming. The name
    // then goes through the same safety check.
    name = path_basename(url_path(url));
  } catch (const ValueError&) {
  }
  return is_safe_component(name) ? name : fallback;
}

void download_source_file(const std::string& source_url, const std::string& destination,
                          const SourceDownloadLimits& limits) {
  if (!has_http_scheme(source_url)) {
    // Checked here as well as by callers, because download_source_file is also called directly.
    throw ValueError("only http and https sources can be downloaded: " + redact_url(source_url));
  }
  HttpOptions options;
  // Only the byte and time caps reach the HTTP layer; the archive limits apply later, at
  // extraction.
  options.total_timeout = limits.max_duration;
  options.max_file_bytes = limits.max_bytes;
  http_download(source_url, destination, options);
}

std::string handle_source_url_dataset_download(const std::string& source_url,
                                               const fs::path& job_folder,
                                               const SourceDownloadLimits& limits) {
  if (!has_http_scheme(source_url)) {
    // The scheme is checked before any folder is created, so a refused URL leaves nothing on disk.
    throw ValueError("only http and https sources can be downloaded: " + redact_url(source_url));
  }
  const JobPath download =
      job_path(job_folder, "source.download/" + source_file_name(source_url, "dataset"));
  // The download writes to a file path whose folder may not exist yet.
  fs::create_directories(download.on_disk.parent_path());
  log_info("Downloading dataset from %s", redact_url(source_url));
  download_source_file(source_url, download.on_disk.string(), limits);

  const JobPath source = job_path(job_folder, "source");
  // Here extraction is bounded by the caller's archive limits.
  unpack_into(download.on_disk, source.on_disk, limits.archive);
  fs::remove(download.on_disk.parent_path());
  // An archive of one top folder is that folder's dataset.
  std::vector<fs::directory_entry> entries(fs::directory_iterator(source.on_disk), {});
  // is_directory follows links, so a lone symlink to a folder is not taken as the dataset. An
  // archive holding only "coco/" returns "source/coco"; one holding "coco/" and "README" returns
  // "source".
  if (entries.size() == 1 && entries.front().is_directory() && !entries.front().is_symlink()) {
    return path_join({source.shown, entries.front().path().filename().string()});
  }
  return source.shown;
}

Json batch_download_samples(Json batch, const fs::path& job_folder) {
  require_type(batch.is_array(), "batch", "a list");
  Json entries = Json::array();
  for (Json& element : batch) {
    Json entry = Json::object();
    // An element that already has sample_details passes whole, keeping its is_complete. A bare
    // item is wrapped and marked incomplete.
    if (element.is_object() && element.contains("sample_details")) {  // an entry already
      entry = std::move(element);
    } else {
      entry["sample_details"] = std::move(element);
      entry["is_complete"] = false;
    }
    Json& item = entry["sample_details"];
    const Json* responses = find_key(item, "fileInfoResponse");
    // Only the first fileInfoResponse is examined.
    const Json* video = responses != nullptr && responses->is_array() && !responses->empty()
                            ? find_key(responses->front(), "video")
                            : nullptr;
    const Json* location = video != nullptr ? find_key(*video, "fileLocation") : nullptr;
    const Json* id = find_key(item, "_id");
    // Without a string location and a string _id, the entry is passed on unchanged. The warning
    // shows a null id when _id is absent.
    if (location == nullptr || !location->is_string() || id == nullptr || !id->is_string()) {
      log_warning("No video to download for dataset item %s", to_text(id ? *id : Json()));
      entries.push_back(std::move(entry));
      continue;
    }
    const std::string url = location->get<std::string>();
    const Json* filename = find_key(*video, "filename");
    // The extension comes from the video's filename when it is a string. Otherwise it comes from
    // the URL's name, with an empty fallback, so no extension is added.
    const std::string extension =
        path_splitext(filename != nullptr && filename->is_string() ? filename->get<std::string>()
                                                                   : source_file_name(url, ""))
            .second;
    try {
      const JobPath target =
          job_path(job_folder, "videos/" + safe_component(id->get<std::string>() + extension));
      download_file(url, target.on_disk.string());
      // local_file_path is set only after a successful download.
      item["local_file_path"] = target.shown;
    } catch (const std::exception& error) {
      // Any std::exception, including one from naming the target, only skips this item. URLs in
      // the message are redacted.
      log_warning("Download of the video of dataset item %s failed: %s", id->get<std::string>(),
                  redact_urls_in_text(error.what()));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace orvane_data_processing::platform::server
