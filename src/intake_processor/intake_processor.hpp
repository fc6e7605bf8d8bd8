#pragma once
// The import job: serves one import action. It acknowledges the action,
// fetches the dataset where it must (a Labelbox export, or a dataset at a
// source URL), uploads a local copy through the client handler of its input
// type, reports that processing started with the dataset's batch count, runs
// the server pipeline of the input type to its end and reports success.
// After the acknowledgement every failure is reported ("FAILED") and raised
// again; the job never reports success over items it lost.
//
// It works relative to the current folder (the runner makes the job's own
// folder current before constructing it): downloads land there and the
// importers see paths relative to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "platform/action_status.hpp"
#include "platform/client/upload_handlers.hpp"
#include "platform/server/server_pipeline.hpp"
#include "platform/session.hpp"

namespace orvane_data_processing::intake_processor {

using PipelineTable = std::vector<std::pair<std::string, platform::server::ServerPipelineBuilder>>;

// The image and the video tables of input type -> server pipeline builder.
PipelineTable default_processing_pipelines();
PipelineTable default_video_processing_pipelines();

// The outside steps the job calls; defaults are the platform's. Tests
// replace them to watch what the job passes.
struct IntakeSteps {
  PipelineTable processing_pipelines = default_processing_pipelines();
  PipelineTable video_processing_pipelines = default_video_processing_pipelines();
  std::function<std::string(const std::string& dataset_id, platform::RpcClient& rpc,
                            const std::string& target_version, const std::string& source_url)>
      download_labelbox_dataset;
  std::function<std::string(const std::string& source_url)> handle_source_url_dataset_download;
  std::function<void(const platform::client::ClientProcessingArgs&)>
      handle_client_processing_pipelines;
  std::function<void(const platform::client::ClientVideoProcessingArgs&)>
      handle_client_video_processing_pipelines;
  std::function<std::int64_t(platform::RpcClient& rpc, const std::string& dataset_id,
                             const std::string& dataset_version)>
      get_number_of_dataset_batches;

  // The platform's functions wherever a member is empty.
  IntakeSteps with_defaults() &&;
};

class IntakeProcessor {
 public:
  // Reads the action document, acknowledges the action and reads the job
  // parameters. A failure before the acknowledgement is raised silently;
  // after it, reported as "FAILED" and raised.
  IntakeProcessor(const platform::Session& session, const std::string& action_record_id,
                  IntakeSteps steps = {});

  // Sends one status update; `sample_count`, when non-zero, goes out inside
  // the job parameters. Never throws.
  void update_status(const std::string& step_code, const std::string& status,
                     const std::string& status_description,
                     std::optional<std::int64_t> sample_count = std::nullopt);

  // Runs the whole import; reports "FAILED" and raises again on failure.
  void start_processing();

  // The pipeline of the job's input type, not started; ValueError
  // "Unsupported input type: <type>" for a type in neither table.
  platform::server::ServerPipeline get_server_processing_pipeline();

  const Json& action_doc() const noexcept { return action_.document(); }
  const std::string& input_type() const noexcept { return input_type_; }

 private:
  void read_job_params();
  void run();
  [[noreturn]] void report_failure_and_rethrow();

  std::shared_ptr<platform::RpcClient> rpc_;
  platform::JobAction action_;
  IntakeSteps steps_;
  std::string project_id_;
  std::string account_number_;
  std::string dataset_id_;
  std::string source_url_;
  std::string input_type_;
  std::string source_version_;
  std::string target_version_;
  std::string destination_bucket_alias_;
  std::string source_bucket_alias_;
  platform::server::ServerPipeline server_processing_pipeline_;
};

}  // namespace orvane_data_processing::intake_processor
