/*
 * Builds the server import pipeline for a Labelbox export and measures the entries it produces.
 * When the plan is made, the export files in the job's folder are read once into shared details.
 * Every batch then passes three stages in order: it is merged with those details, given local file
 * paths under the dataset folder, and has each entry not yet complete measured.
 * measure_incomplete_entry measures from the local file first and falls back to
 * calculate_image_properties, which fetches the stored image.
 */
#include "platform/server/labelbox_plan.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <utility>

#include "core/errors.hpp"
#include "core/image_header.hpp"
#include "platform/backend_helpers.hpp"
#include "platform/partition_items.hpp"
#include "platform/server/dataset_files.hpp"
#include "platform/server/import_assembly.hpp"
#include "platform/server/sample_properties.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::platform::server {
namespace {

// Reads at most kImageHeaderBytes from the file and tries the header parser. Only when that finds
// no size is the whole file decoded with OpenCV. Returns nullopt when the file cannot be opened or
// decoded.
std::optional<ImageSize> local_image_size(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string header(kImageHeaderBytes, '\0');
  file.read(header.data(), static_cast<std::streamsize>(header.size()));
  // gcount is the number of bytes actually read, so a 1,000-byte file yields a 1,000-byte header
  // rather than one padded with zero bytes.
  header.resize(static_cast<std::size_t>(file.gcount()));
  if (const std::optional<ImageSize> size = read_image_size(header)) return size;
  // IMREAD_COLOR applies the Exif orientation, as the header reader does.
  const cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
  if (image.empty()) return std::nullopt;
  return ImageSize{image.cols, image.rows};
}

}  // namespace

// Works on its own copy of the entry and writes the size onto the item that batch_element_item
// returns, so a batch must replace each entry with the result.
Json measure_incomplete_entry(Json entry) {
  const Json* complete = find_key(entry, "is_complete");
  // An entry already marked complete is returned unchanged, and its file is never read.
  if (complete != nullptr && is_truthy(*complete)) return entry;
  Json& item = batch_element_item(entry);
  const Json* local = find_key(item, "local_file_path");
  if (local != nullptr && local->is_string()) {
    if (const std::optional<ImageSize> size = local_image_size(local->get<std::string>())) {
      item["image_height"] = size->height;
      item["image_width"] = size->width;
      // The area is computed in 64 bits: 50000 by 50000 gives 2,500,000,000, which does not fit in
      // an int.
      item["image_area"] = static_cast<std::int64_t>(size->width) * size->height;
      entry["is_complete"] = true;
      return entry;
    }
  }
  // Reached when the item has no string local_file_path or the local file gives no size. That
  // function fetches fileLocation and marks the entry incomplete if it fails.
  return calculate_image_properties(std::move(entry));
}

ServerPipeline build_labelbox_pipeline(const ServerPipelineArgs& args,
                                       const LabelboxImporter& importer) {
  // The importer is captured by value, so its three functions stay valid for as long as the plan
  // callback lives. The callback ignores its file-list argument and reads the export from
  // labelbox_export_files instead.
  return build_import_pipeline(
      args, [importer](const ServerPipelineArgs& args, const std::vector<std::string>&) {
        // The export came with the source URL, not as the version's annotation
        // files: the import fetched it into the job's folder.
        auto details = std::make_shared<const format_readers::LabelboxDetails>(
            importer.read_details(labelbox_export_files(args.dataset_id)));
        const std::string base_dataset_path = labelbox_dataset_folder(args.dataset_id);
        ImportPlan plan;
        plan.stages.push_back(ImportStage{"Add Dataset Items Details", 5,
                                          [details, merge = importer.merge](Json batch) {
                                            return merge(std::move(batch), details->images_details);
                                          },
                                          true});
        plan.stages.push_back(
            ImportStage{"Add Local File Paths", 5,
                        [base_dataset_path, add = importer.add_local_file_paths](Json entries) {
                          return add(std::move(entries), base_dataset_path);
                        }});
        // require_type throws unless the batch is a list. Each entry is replaced in place, so the
        // batch keeps its length and order.
        plan.stages.push_back(ImportStage{"Calculate Image Properties", 10, [](Json entries) {
                                            require_type(entries.is_array(), "batch", "a list");
                                            for (Json& entry : entries) {
                                              entry = measure_incomplete_entry(std::move(entry));
                                            }
                                            return entries;
                                          }});
        return plan;
      });
}

}  // namespace orvane_data_processing::platform::server
