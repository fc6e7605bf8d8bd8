#pragma once
// Fetching the images a Labelbox export names into a local dataset folder:
// `<dataset>/images/<external id>`, with the export copied into
// `<dataset>/annotations/`.
//
// Each entry's `data_row.row_data` is fetched with one GET (no retries;
// 30 s bound each connect and each wait for data, never the whole
// transfer; gzip and deflate undone; statuses 400-599 fail) through a
// temporary name renamed on success, so a partial file never counts as
// present and two workers never write one file. A target already present
// costs no request. An entry without URL or external id is passed over
// silently; an external id that is not one path component is refused
// before any request. Failures are logged per entry
// ("Failed to download %s: %s", "Error processing entry: %s") and the call
// ends with "Downloaded %d of %d images (%d failed)" (a warning when any
// failed).

#include <cstddef>
#include <string>

#include "core/http_client.hpp"

namespace orvane_data_processing::format_readers {

struct LabelboxDownloadOptions {
  // At most this many downloads at once; 1 runs them on the calling thread.
  std::size_t workers = 10;
  HttpOptions http = labelbox_image_http_options();

  static HttpOptions labelbox_image_http_options();
};

struct LabelboxDownloadSummary {
  std::size_t entries = 0;  // entries of the export
  std::size_t present = 0;  // images at their place afterwards (fetched or found)
  std::size_t failed = 0;   // entries that failed or were refused
};

// Creates `images_path` (with its parents) and fetches every image of the
// export there. Raises only when the folder cannot be made or the export
// cannot be read.
LabelboxDownloadSummary download_labelbox_export_images(const std::string& images_path,
                                                        const std::string& export_path,
                                                        const LabelboxDownloadOptions& options);

// Makes `<dataset_folder>/images` and `<dataset_folder>/annotations/`, copies
// the export there under its own name (permissions and times kept; an
// earlier copy replaced; a copy onto itself fails), logs
// "Copied annotation file from %s to %s" and fetches the images, reading
// the export at `export_path`.
void download_labelbox_export_dataset(const std::string& dataset_folder,
                                      const std::string& export_path,
                                      const LabelboxDownloadOptions& options);

}  // namespace orvane_data_processing::format_readers
