/*
 * Fetches a Labelbox export into "labelbox_exports/<id>" relative to the current folder, then has
 * the item images fetched into an absolute "<current folder>/<id>". labelbox_export_files lists
 * that same exports folder, so it finds files only when it runs in the folder where the download
 * ran. The dataset id passes through safe_component in every path built here.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/logging.hpp"
#include "core/paths.hpp"
#include "format_readers/labelbox_boxes/labelbox_boxes.hpp"
#include "platform/server/dataset_files.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::platform::server {
namespace {

constexpr const char* kExportsFolder = "labelbox_exports";

}  // namespace

std::string labelbox_dataset_folder(const std::string& dataset_id) {
  // current_path makes the result absolute.
  return (fs::current_path() / safe_component(dataset_id)).string();
}

std::vector<std::string> labelbox_export_files(const std::string& dataset_id) {
  const fs::path folder = fs::path(kExportsFolder) / safe_component(dataset_id);
  std::vector<std::string> files;
  std::error_code error;
  // The error_code overload makes a missing folder give an empty list instead of throwing. The
  // listing is not recursive.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string download_labelbox_dataset(const std::string& dataset_id, RpcClient&, const std::string&,
                                      const std::string& source_url) {
  const fs::path folder = fs::path(kExportsFolder) / safe_component(dataset_id);
  fs::create_directories(folder);
  // The export keeps the URL's file name when it is safe, else "export.ndjson".
  const std::string export_path = (folder / source_file_name(source_url, "export.ndjson")).string();
  log_info("Downloading Labelbox export from %s", redact_url(source_url));
  // The download uses source_download_limits, so the environment caps apply.
  download_source_file(source_url, export_path);
  const std::string dataset_folder = labelbox_dataset_folder(dataset_id);
  // The images are fetched only after the export file is complete.
  labelbox_boxes::download_labelbox_dataset_items(dataset_folder, export_path);
  return dataset_folder;
}

}  // namespace orvane_data_processing::platform::server
