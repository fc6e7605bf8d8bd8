#pragma once
// The jobs the runner can start: one line per job.

#include <functional>
#include <string>
#include <vector>

#include "platform/session.hpp"

namespace orvane_data_processing::job_runner {

struct JobEntry {
  std::string name;
  std::string description;
  // Constructs the job from the session and the action record id and runs
  // it; an error it raises ends the run.
  std::function<void(platform::Session&, const std::string&)> run;
};

const std::vector<JobEntry>& job_table();

}  // namespace orvane_data_processing::job_runner
