#pragma once
// The runner's command line: "<job> [--action-id ID] [--backend-url URL]
// [job options]", options as "--name VALUE" or "--name=VALUE".

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs.hpp"

namespace orvane_data_processing::job_runner {

struct CommandLine {
  bool help = false;
  const JobEntry* job = nullptr;
  std::optional<std::string> backend_url;
  JobArguments arguments;
};

// The parsed command line, or the reason it is bad usage (printed by the
// caller with the usage).
struct ParseOutcome {
  std::optional<CommandLine> command;
  std::string error;
};

ParseOutcome parse_command_line(const std::vector<std::string_view>& args,
                                const std::vector<JobEntry>& jobs);

// The usage text: the common options, each job with its options, and the
// settings.
std::string usage_text(const std::vector<JobEntry>& jobs,
                       const std::vector<SettingEntry>& settings);

}  // namespace orvane_data_processing::job_runner
