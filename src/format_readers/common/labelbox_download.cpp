/*
 * Fetches the images a Labelbox NDJSON export names, in two passes: every entry is first read into
 * an ImageTask (URL and external id, a skip, or a captured error), then each task goes through
 * fetch_image, either on the calling thread or on a ThreadPool. Every entry is read before the
 * first download starts, and a failure found while reading is only reported when that task is
 * fetched, so it counts as that entry's failure. fetch_image returns an Outcome that the calling
 * thread tallies into a LabelboxDownloadSummary, where skipped entries count toward entries but
 * neither present nor failed. download_labelbox_export_dataset copies the export into the
 * annotations folder before fetching.
 */
#include "format_readers/common/labelbox_download.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "core/thread_pool.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/common/labelbox_entries.hpp"
#include "format_readers/common/ndjson_entries.hpp"
#include "format_readers/common/simdjson_values.hpp"

namespace fs = std::filesystem;

namespace orvane_data_processing::format_readers {
namespace {

using simdjson::dom::element;

// What one entry asks for: an image to fetch, nothing (no URL or external
// id), or a failure found while reading it.
struct ImageTask {
  std::string url;
  std::string external_id;
  std::string error;  // non-empty: "Error processing entry" with this text
  // A skipped task is neither present nor failed in the summary, only counted among the entries.
  bool skip = false;
};

// Never lets a bad entry escape: any exception is caught and its text kept in error, so
// fetch_image later logs it and counts it as failed instead of the whole export stopping.
ImageTask read_task(element entry) {
  ImageTask task;
  try {
    const std::optional<element> data_row =
        labelbox_member(labelbox_object(entry, "entry"), "data_row");
    // No data_row means nothing to fetch; a data_row that is not an object throws TypeError
    // instead and becomes an error.
    if (!data_row) {
      task.skip = true;
      return task;
    }
    const simdjson::dom::object row = labelbox_object(*data_row, "data_row");
    const std::optional<element> url = labelbox_member(row, "row_data");
    const std::optional<element> external_id = labelbox_member(row, "external_id");
    // Absent or falsy values, as element_is_truthy judges them, skip the entry; only a truthy
    // value that is not a string is an error.
    if (!url || !external_id || !element_is_truthy(*url) || !element_is_truthy(*external_id)) {
      task.skip = true;
      return task;
    }
    if (!url->is_string()) throw TypeError("'row_data' must be a str");
    if (!external_id->is_string()) throw TypeError("'external_id' must be a str");
    // value_unsafe is only reached after the is_string checks above.
    task.url = std::string(url->get_string().value_unsafe());
    task.external_id = std::string(external_id->get_string().value_unsafe());
  } catch (const std::exception& error) {
    task.error = error.what();
  }
  return task;
}

enum class Outcome { skipped, present, failed };

Outcome fetch_image(const ImageTask& task, const std::string& images_path,
                    const HttpOptions& http) {
  if (task.skip) return Outcome::skipped;
  try {
    // Rethrowing the stored read error sends it down the same "Error processing entry" path as
    // other failures.
    if (!task.error.empty()) throw Error(task.error);
    // Joins without doubling the slash: "out/" or "out" with id "a.jpg" both give "out/a.jpg";
    // anything safe_component throws lands in the outer catch before any request.
    const std::string target = images_path.ends_with('/')
                                   ? images_path + safe_component(task.external_id)
                                   : images_path + "/" + safe_component(task.external_id);
    // An existing target costs no request and counts as present, so a rerun fetches only what is
    // still missing.
    if (path_exists(target)) return Outcome::present;
    try {
      http_download(task.url, target, http);
    } catch (const HttpError& error) {
      log_error("Failed to download %s: %s", escape_unprintable(task.external_id),
                redact_urls_in_text(error.what()));
      return Outcome::failed;
    }
    log_debug("Downloaded %s successfully.", escape_unprintable(task.external_id));
    return Outcome::present;
  } catch (const std::exception& error) {
    log_error("Error processing entry: %s", escape_unprintable(redact_urls_in_text(error.what())));
    return Outcome::failed;
  }
}

// Copies the file's permission bits and its access and modification times.
void copy_with_metadata(const std::string& source, const std::string& target) {
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  struct stat status {};
  if (::stat(source.c_str(), &status) != 0) throw IoError("could not read the times of " + source);
  // The mask keeps just the permission bits of st_mode, dropping its file-type bits.
  fs::permissions(target, static_cast<fs::perms>(status.st_mode) & fs::perms::mask);
  // Access time comes first and modification time second, the order utimensat reads them in; flags
  // 0 follows a symlink target.
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  if (::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0) {
    throw IoError("could not set the times of " + target);
  }
}

}  // namespace

HttpOptions LabelboxDownloadOptions::labelbox_image_http_options() {
  HttpOptions http;
  http.connect_timeout = std::chrono::seconds(30);
  http.stall_timeout = std::chrono::seconds(30);
  http.min_bytes_per_second = 1;
  http.decode_content = true;
  return http;
}

LabelboxDownloadSummary download_labelbox_export_images(const std::string& images_path,
                                                        const std::string& export_path,
                                                        const LabelboxDownloadOptions& options) {
  fs::create_directories(images_path);
  std::vector<ImageTask> tasks;
  for_each_ndjson_entry(export_path,
                        [&tasks](element entry) { tasks.push_back(read_task(entry)); });

  LabelboxDownloadSummary summary;
  summary.entries = tasks.size();
  const auto tally = [&summary](Outcome outcome) {
    if (outcome == Outcome::present) ++summary.present;
    if (outcome == Outcome::failed) ++summary.failed;
  };
  // Caps threads at the task count: 10 workers and 3 entries start 3 threads; no entries, or a
  // setting of 0 or 1, runs serially.
  const std::size_t workers = std::min(options.workers, tasks.size());
  if (workers <= 1) {
    for (const ImageTask& task : tasks) tally(fetch_image(task, images_path, options.http));
  } else {
    ThreadPool pool(workers);
    std::vector<std::future<Outcome>> outcomes;
    outcomes.reserve(tasks.size());
    for (const ImageTask& task : tasks) {
      // The lambda holds references into tasks, images_path and options; they stay valid because
      // tasks is not changed after submission and every future is waited on below before this
      // function returns.
      outcomes.push_back(pool.submit([&task, &images_path, &options] {
        return fetch_image(task, images_path, options.http);
      }));
    }
    // Results are collected in submission order on the calling thread, so tally needs no lock.
    for (auto& outcome : outcomes) tally(outcome.get());
  }
  const std::string message = format_log_message("Downloaded %d of %d images (%d failed)",
                                                 summary.present, summary.entries, summary.failed);
  if (summary.failed > 0) {
    log_warning("%s", message);
  } else {
    log_info("%s", message);
  }
  return summary;
}

void download_labelbox_export_dataset(const std::string& dataset_folder,
                                      const std::string& export_path,
                                      const LabelboxDownloadOptions& options) {
  // The trailing slash lets the export's basename be appended directly below; images_path has
  // none.
  const std::string annotations_path = dataset_folder + "/annotations/";
  const std::string images_path = dataset_folder + "/images";
  fs::create_directories(images_path);
  fs::create_directories(annotations_path);
  // The copy comes before any download, so a failing copy throws and no image is fetched.
  copy_with_metadata(export_path, annotations_path + path_basename(export_path));
  log_debug("Copied annotation file from %s to %s", escape_unprintable(export_path),
            escape_unprintable(annotations_path));
  // The summary is dropped here; its log line is the only trace.
  download_labelbox_export_images(images_path, export_path, options);
}

}  // namespace orvane_data_processing::format_readers
