#include "augment_jobs.hpp"

#include <filesystem>

#include "augment_job/augment_job.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::job_runner {
namespace {

void run_augment(platform::Session& session, const JobArguments& arguments) {
  augment_job::AugmentJobOptions options;
  if (auto folder = arguments.get("work-dir")) options.work_parent = *folder;
  augment_job::AugmentJob(session, arguments.action_id, options).start_processing();
}

}  // namespace

JobEntry augment_job() {
  return {"augment",
          "augment the training items of a dataset version with fixed transform lists",
          true,
          {{"work-dir", "DIR", "where the job's own folder is made (default: the temp folder)"}},
          run_augment};
}

}  // namespace orvane_data_processing::job_runner
