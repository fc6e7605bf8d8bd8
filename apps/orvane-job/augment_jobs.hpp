#pragma once
// The jobs of the augmentation roads: "augment" (the fixed transform lists
// of an action over its dataset version), "augment-dynamic" (the action's
// chains, one streaming pipeline each) and "run-chain" (one chain without an
// action). SIGINT stops a running streaming pipeline: what is queued is
// still handled, and the run reports "Pipeline execution interrupted by user".

#include "jobs.hpp"

namespace orvane_data_processing::job_runner {

JobEntry augment_job();
JobEntry augment_dynamic_job();
JobEntry run_chain_job();

}  // namespace orvane_data_processing::job_runner
