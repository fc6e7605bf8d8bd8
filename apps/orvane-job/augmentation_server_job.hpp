#pragma once
// orvane-job augmentation-server: serves an on-request augmentation service
// for a platform action until SIGTERM, SIGINT or (second version) ten idle
// minutes.

#include "jobs.hpp"

namespace orvane_data_processing::job_runner {

JobEntry augmentation_server_job();

}  // namespace orvane_data_processing::job_runner
