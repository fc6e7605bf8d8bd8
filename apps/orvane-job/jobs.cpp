#include "jobs.hpp"

#include "train_export/train_export.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::job_runner {

const std::vector<JobEntry>& job_table() {
  static const std::vector<JobEntry> jobs = {
      {"export",
       "export a dataset version for training",
       true,
       {},
       [](platform::Session& session, const JobArguments& arguments) {
         train_export::TrainExport(session, arguments.action_id).start_processing();
       }},
  };
  return jobs;
}

const std::vector<SettingEntry>& settings_table() {
  static const std::vector<SettingEntry> settings = {
      {platform::kBackendUrlSetting, "backend base URL (or --backend-url)"},
      {platform::kAccessTokenSetting, "bearer token sent to the backend (never logged)"},
  };
  return settings;
}

}  // namespace orvane_data_processing::job_runner
