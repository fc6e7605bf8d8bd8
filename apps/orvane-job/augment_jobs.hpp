#pragma once
// The jobs of the augmentation roads: "augment" (the fixed transform lists
// of an action over its dataset version).

#include "jobs.hpp"

namespace orvane_data_processing::job_runner {

JobEntry augment_job();

}  // namespace orvane_data_processing::job_runner
