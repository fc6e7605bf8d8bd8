#include "jobs.hpp"

#include "train_export/train_export.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::job_runner {

const std::vector<JobEntry>& job_table() {
  static const std::vector<JobEntry> jobs = {
      {"export", "export a dataset version for training",
       [](platform::Session& session, const std::string& action_id) {
         train_export::TrainExport(session, action_id).start_processing();
       }},
  };
  return jobs;
}

}  // namespace orvane_data_processing::job_runner
