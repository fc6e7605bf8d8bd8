#pragma once
// The jobs the runner can start: one entry per job, with the options it
// takes beside the common ones. A job either serves a platform action
// (--action-id) or runs without one (register-dataset).

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/session.hpp"

namespace orvane_data_processing::job_runner {

// Bad usage found by a job itself (a missing choice between options): the
// runner prints it with the usage and exits 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One "--name VALUE" option of a job.
struct JobOption {
  std::string name;        // without the dashes: "work-dir"
  std::string value_name;  // shown in the usage: "DIR"
  std::string help;
  bool required = false;
};

// What the runner hands a job besides the session.
struct JobArguments {
  std::string action_id;  // empty for jobs without an action
  std::map<std::string, std::string> options;

  bool has(const std::string& name) const { return options.contains(name); }
  std::optional<std::string> get(const std::string& name) const;
  std::string get_or(const std::string& name, const std::string& fallback) const;
};

struct JobEntry {
  std::string name;
  std::string description;
  bool needs_action = true;
  std::vector<JobOption> options;
  // Runs the job; an error it raises ends the run with exit code 1, a
  // UsageError with exit code 2.
  std::function<void(platform::Session&, const JobArguments&)> run;
  // A job that talks to no backend runs with an empty session, so it needs
  // no backend URL.
  bool needs_backend = true;
};

const std::vector<JobEntry>& job_table();

// A setting read from the environment, listed by --help.
struct SettingEntry {
  std::string name;
  std::string help;
};

const std::vector<SettingEntry>& settings_table();

}  // namespace orvane_data_processing::job_runner
