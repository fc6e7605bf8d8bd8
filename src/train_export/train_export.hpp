#pragma once
// The export job: turns one export action into a training layout of a
// dataset version on local disk, under a folder named
// <dataset id>-<version>-<format in lower case> in the working directory,
// and reports its progress to the backend.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/action_status.hpp"
#include "platform/pipeline.hpp"
#include "platform/rpc_client.hpp"
#include "platform/session.hpp"

namespace orvane_data_processing::train_export {

// The stop callback of the export pipelines: receives the stage's
// per-element results (lists of the items handled), then the export folder,
// the format and the version. The annotation writers by default.
using AnnotationWriter =
    std::function<void(const std::vector<Json>& dataset_items, const std::string& base_dataset_path,
                       const std::string& input_format, const std::string& dataset_version)>;

AnnotationWriter default_annotation_writer();

// Image export: paged image items -> "Download Images" (15 workers) -> the
// annotation writer. Not started.
std::unique_ptr<platform::Pipeline<Json>> get_train_export_pipeline(
    std::shared_ptr<platform::RpcClient> rpc, const std::string& dataset_id,
    const std::string& dataset_version, const std::string& input_format,
    const std::string& base_dataset_path, AnnotationWriter annotation_writer = {});

// Video export ("kinetics", "mscoco_video", "davis"; `input_format` in lower
// case): paged video items -> "Download Images" -> the annotation writer.
std::unique_ptr<platform::Pipeline<Json>> get_video_train_export_pipeline(
    std::shared_ptr<platform::RpcClient> rpc, const std::string& dataset_id,
    const std::string& dataset_version, const std::string& input_format,
    const std::string& base_dataset_path, AnnotationWriter annotation_writer = {});

class TrainExport {
 public:
  // Reads the action document and acknowledges the action; every failure
  // here is raised and nothing is reported. `annotation_writer` replaces the
  // default stop callback (empty: the annotation writers).
  TrainExport(const platform::Session& session, const std::string& action_record_id,
              AnnotationWriter annotation_writer = {});

  // Sends one status update; logs and swallows every failure.
  void update_status(const std::string& step_code, const std::string& status,
                     const std::string& status_description,
                     std::optional<std::string> dataset_path = {},
                     std::optional<std::int64_t> sample_count = {});

  // Runs the export; on failure reports "FAILED" and raises the error again.
  void start_processing();

  const Json& action_doc() const noexcept { return action_.document(); }
  const Json& job_params() const { return action_.job_params(); }
  const std::string& input_format() const noexcept { return input_format_; }
  const std::string& local_path() const noexcept { return local_path_; }

 private:
  std::unique_ptr<platform::Pipeline<Json>> build_pipeline() const;

  std::shared_ptr<platform::RpcClient> rpc_;
  platform::JobAction action_;
  Json dataset_id_;
  Json dataset_version_;
  std::string input_format_;
  std::string local_path_;
  AnnotationWriter annotation_writer_;
  std::unique_ptr<platform::Pipeline<Json>> pipeline_;
};

}  // namespace orvane_data_processing::train_export
