#pragma once
// The import pipeline of a Labelbox export, shared by "labelbox" (boxes) and
// "labelbox_classes" (radio classes); each builder hands in its importer's
// functions. The export fetched by download_labelbox_dataset is read once,
// at build; each batch is then merged with its details, the entries the
// export gave no size get the path of their image in the local dataset
// folder (fetched when missing), are measured (from that local file, else
// from the stored image), and the batch is written back.

#include <functional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "format_readers/common/labelbox_export.hpp"
#include "platform/server/server_pipeline.hpp"

namespace orvane_data_processing::platform::server {

struct LabelboxImporter {
  std::function<format_readers::LabelboxDetails(const std::vector<std::string>& export_files)>
      read_details;
  std::function<Json(Json batch, const format_readers::LabelboxDetailsMap& details)> merge;
  std::function<Json(Json entries, const std::string& base_dataset_path)> add_local_file_paths;
};

ServerPipeline build_labelbox_pipeline(const ServerPipelineArgs& args,
                                       const LabelboxImporter& importer);

// The size of the entry's image from its `local_file_path` (header, else
// decoded), else through calculate_image_properties. Complete entries pass
// as they are.
Json measure_incomplete_entry(Json entry);

}  // namespace orvane_data_processing::platform::server
