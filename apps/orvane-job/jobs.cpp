/*
 * Holds the runner's two static tables. job_table lists each runnable job with its name,
 * description, whether it needs an action, its extra options and its run function. settings_table
 * lists the environment settings shown by --help. Both are function-local statics: they are built
 * once, on the first call, and returned by reference. Some entries are written inline, and the
 * others come from per-job factory functions.
 */
#include "jobs.hpp"

#include "augment_api_core/augment_api_core.hpp"
#include "augment_jobs.hpp"
#include "augment_stream/stream_settings.hpp"
#include "augmentation_server_job.hpp"
#include "auto_annotate/auto_annotate.hpp"
#include "import_jobs.hpp"
#include "platform/partition_items.hpp"
#include "platform/sdk/deploy_client.hpp"
#include "platform/server/dataset_files.hpp"
#include "train_export/train_export.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::job_runner {

const std::vector<JobEntry>& job_table() {
  // The inline entries, and those from import_job and register_dataset_job, leave needs_backend at
  // its default of true.
  static const std::vector<JobEntry> jobs = {
      {"export",
       "export a dataset version for training",
       true,
       {},
       [](platform::Session& session, const JobArguments& arguments) {
         // Export needs nothing beyond the session and the action id.
         train_export::TrainExport(session, arguments.action_id).start_processing();
       }},
      augment_job(),
      augment_dynamic_job(),
      run_chain_job(),
      augmentation_server_job(),
      import_job(),
      register_dataset_job(),
      {"label",
       "label a dataset version with a deployed model",
       true,
       {},
       [](platform::Session& session, const JobArguments& arguments) {
         // The deployment is created on the same object before processing starts, and both calls
         // run in this order for each label run.
         auto_annotate::AutoAnnotate job(session, arguments.action_id);
         job.create_model_deployment();
         job.start_processing();
       }},
  };
  return jobs;
}

const std::vector<SettingEntry>& settings_table() {
  // Each help string gives the setting's default in parentheses, for example 600 seconds of stall.
  // The table holds text only and sets no value.
  static const std::vector<SettingEntry> settings = {
      {platform::kBackendUrlSetting, "backend base URL (or --backend-url)"},
      {platform::kAccessTokenSetting, "bearer token sent to the backend (never logged)"},
      {augment_stream::kKafkaBrokersSetting, "Kafka broker, \"host\" or \"host:port\" (port 9092)"},
      {augment_stream::kS3DomainSetting,
       "S3 domain an upload address must be under (amazonaws.com)"},
      {augment_stream::kGcsHostSetting,
       "Cloud Storage host an upload address may name (storage.googleapis.com)"},
      {augment_stream::kStallSecondsSetting,
       "seconds a streaming augmentation may go without publishing (600)"},
      {augment_api_core::kExternalIpUrlSetting,
       "augmentation-server: address lookup without --ip, https or loopback http "
       "(https://api.ipify.org)"},
      {augment_api_core::kMaxConcurrencySetting,
       "augmentation-server: augmentations running at once (the number of cores)"},
      {augment_api_core::kImageRootSetting,
       "augmentation-server: folder local image paths must lie under (the working folder)"},
      {"SPDLOG_LEVEL", "log level: info (default), debug, warning, ..."},
      {platform::kImportRetryPauseSetting,
       "import: pause before a retried backend call, x attempt (1000 ms)"},
      {platform::server::kSourceMaxMbSetting,
       "import: largest dataset fetched from a URL (51200 MB)"},
      {platform::server::kSourceMaxSecondsSetting,
       "import: longest download of a dataset URL (21600 s)"},
      {platform::sdk::kDeployUrlSetting, "model deployment service URL (default: the backend URL)"},
      {platform::sdk::kPredictionTimeoutSetting, "seconds one prediction may take (120)"},
      {auto_annotate::kLabelWorkersSetting,
       "labelling workers, each predicting a batch of 10 items at once (4)"},
      {auto_annotate::kReadinessWaitSetting,
       "seconds before a new deployment's first test and between tests (180)"},
  };
  return settings;
}

}  // namespace orvane_data_processing::job_runner
