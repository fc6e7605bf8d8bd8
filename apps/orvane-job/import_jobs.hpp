#pragma once
// The jobs of the import road: "import" (an action) and "register-dataset"
// (no action; the user's side).

#include "jobs.hpp"

namespace orvane_data_processing::job_runner {

JobEntry import_job();
JobEntry register_dataset_job();

}  // namespace orvane_data_processing::job_runner
