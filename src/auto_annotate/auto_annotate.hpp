#pragma once
// The labelling job: one object serves one labelling action. The runner
// constructs it, calls create_model_deployment() (deploy the named model and
// wait until it answers), then start_processing() (predict every item of the
// dataset version, write the predictions back as annotations, mark the
// version labelled). Both report a failure as the status "FAILED" and raise.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "auto_annotate/annotations.hpp"
#include "auto_annotate/labelling_pipeline.hpp"
#include "auto_annotate/model_deployment.hpp"
#include "core/json.hpp"
#include "platform/action_status.hpp"
#include "platform/pipeline.hpp"
#include "platform/sdk/deploy_client.hpp"
#include "platform/session.hpp"

namespace orvane_data_processing::auto_annotate {

inline constexpr const char* kLabelWorkersSetting = "ORVANE_LABEL_WORKERS";
inline constexpr const char* kReadinessWaitSetting = "ORVANE_READINESS_WAIT_SECONDS";

struct LabellingSettings {
  LabellingOptions labelling;
  ReadinessOptions readiness;
  platform::sdk::DeployOptions deploy;

  // ORVANE_LABEL_WORKERS (4), ORVANE_READINESS_WAIT_SECONDS (180, before
  // the first attempt and between attempts), and the deployment service's
  // settings (DeployOptions::from_settings). ValueError naming the setting
  // for a value out of range.
  static LabellingSettings from_environment();
};

class AutoAnnotate {
 public:
  // Reads the action document: `action`, `_idProject`, `jobParams` and in
  // it `dataset_id`, `version`, `project_type`, `labels`, `checkpointType`,
  // `model_family`, `model_key` are required (their kinds are checked where
  // they are used). Raises after "Error initializing AutoAnnotate:
  // <reason>"; sends no status.
  AutoAnnotate(const platform::Session& session, const std::string& action_record_id,
               LabellingSettings settings = LabellingSettings::from_environment());

  // One status update; `jobParams` (with `sample_count`) travels only with a
  // non-zero sample count. Never raises.
  void update_status(const std::string& step_code, const std::string& status,
                     const std::string& status_description,
                     std::optional<std::int64_t> sample_count = std::nullopt);

  // Deploys the model and keeps the client that answered. An unknown
  // project type fails before anything is deployed.
  std::shared_ptr<platform::sdk::IDeployClient> create_model_deployment();

  // Runs the labelling. Fails (after reporting) when a batch could not be
  // labelled or written, naming how many of how many.
  void start_processing();

  // PUT /v2/dataset/annotation/complete-labeling/<dataset>/<version>; an
  // answer with `success` false raises.
  void mark_dataset_as_labelled();

  const Json& action_doc() const noexcept { return action_.document(); }
  const Json& job_params() const { return action_.job_params(); }
  const std::shared_ptr<platform::sdk::IDeployClient>& deploy_client() const noexcept {
    return deploy_client_;
  }
  const platform::Pipeline<Json>* pipeline() const noexcept { return pipeline_.get(); }

 private:
  void report_failure(const std::exception& error);

  platform::Session session_;
  std::shared_ptr<platform::RpcClient> rpc_;
  platform::JobAction action_;
  Json project_id_;
  Json dataset_id_;
  Json dataset_version_;
  Json project_type_;
  Json candidate_classes_;
  Json checkpoint_type_;
  Json model_family_;
  Json model_key_;
  LabellingSettings settings_;
  std::shared_ptr<platform::sdk::IDeployClient> deploy_client_;
  std::unique_ptr<platform::Pipeline<Json>> pipeline_;
};

}  // namespace orvane_data_processing::auto_annotate
