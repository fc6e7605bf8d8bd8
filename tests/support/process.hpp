#pragma once
// Runs an executable of the build (a job runner, a tool) for an end-to-end
// test and collects what it printed and how it ended.
//
//   auto run = run_process({ODP_JOB_APP, "import", "--action-id", id}, {{"ORVANE_BACKEND_URL",
//   url}}); EXPECT_EQ(run.exit_code, 0) << run.err;

#include <string>
#include <utility>
#include <vector>

namespace orvane_data_processing::testing {

struct ProcessResult {
  int exit_code = -1;  // 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

// Waits for the process to end. `environment` adds to (or replaces in) the
// test's own environment; `folder`, when given, is its current folder.
ProcessResult run_process(const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment = {},
                          const std::string& folder = {});

}  // namespace orvane_data_processing::testing
