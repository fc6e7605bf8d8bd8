/*
 * Parses the runner's arguments in two passes against a table of JobEntry records, and builds the
 * usage text from the same table. The first pass walks the words: it sets the help flag, picks the
 * single job name and collects every --name value pair without checking it. The second pass runs
 * once the job is known and sorts each pair into the action id, the backend URL or the job's own
 * options, rejecting the rest. Every problem comes back as a ParseOutcome with no command and a
 * message; nothing throws.
 */
#include "arguments.hpp"

#include <fmt/format.h>

namespace odp = orvane_data_processing;

namespace orvane_data_processing::job_runner {
namespace {

// Linear search that returns the first entry with that name. The pointer points into `jobs`, so
// that vector must outlive the CommandLine that keeps it.
const JobEntry* find_job(std::string_view name, const std::vector<JobEntry>& jobs) {
  for (const auto& job : jobs) {
    if (job.name == name) return &job;
  }
  return nullptr;
}

const JobOption* find_option(std::string_view name, const JobEntry& job) {
  for (const auto& option : job.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The bad-usage result: no command, only the message the caller prints with the usage.
ParseOutcome failure(std::string error) {
  return ParseOutcome{std::nullopt, std::move(error)};
}

}  // namespace

// Returns nullopt only when the option was not given, so "--x=" (present but empty) can still be
// told apart from an absent --x.
std::optional<std::string> JobArguments::get(const std::string& name) const {
  const auto found = options.find(name);
  if (found == options.end()) return std::nullopt;
  return found->second;
}

std::string JobArguments::get_or(const std::string& name, const std::string& fallback) const {
  return get(name).value_or(fallback);
}

ParseOutcome parse_command_line(const std::vector<std::string_view>& args,
                                const std::vector<JobEntry>& jobs) {
  CommandLine command;
  // Options may come before the job's name; those of the job are checked
  // once it is known.
  std::vector<std::pair<std::string, std::string>> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Help is only noted here; later words are still parsed, so "--help nosuchjob" still fails as
    // an unknown job.
    if (arg == "--help" || arg == "-h") {
      command.help = true;
      continue;
    }
    if (!arg.starts_with("--")) {
      // A word with a single dash, or a second job name, is bad usage. For example "augment -v"
      // and "augment augment" both fail.
      if (arg.starts_with("-") || command.job != nullptr) {
        return failure(fmt::format("unexpected argument {}", arg));
      }
      command.job = find_job(arg, jobs);
      if (command.job == nullptr) return failure(fmt::format("unknown job {}", arg));
      continue;
    }
    std::string name(arg.substr(2));
    std::string value;
    // "--port=8080" splits at the first '=' into port and 8080, and "--port=" gives an empty
    // value. Without '=', the next word is taken as the value whatever it is, so "--a --b" sets a
    // to "--b".
    if (const auto equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return failure(fmt::format("--{} needs a value", name));
    }
    given.emplace_back(std::move(name), std::move(value));
  }
  // Returns before any job or option check, so plain "--help" succeeds and unknown options beside
  // it are ignored.
  if (command.help) return ParseOutcome{std::move(command), {}};
  if (command.job == nullptr) return failure("no job given");

  const JobEntry& job = *command.job;
  for (auto& [name, value] : given) {
    // --action-id counts as the action only for jobs that need one; for other jobs it must be
    // listed among the job's options or it is rejected. A repeated option keeps its last value.
    if (name == "action-id" && job.needs_action) {
      command.arguments.action_id = std::move(value);
    } else if (name == "backend-url") {
      command.backend_url = std::move(value);
    } else if (find_option(name, job) != nullptr) {
      command.arguments.options[name] = std::move(value);
    } else {
      return failure(fmt::format("{} takes no option --{}", job.name, name));
    }
  }
  if (job.needs_action && command.arguments.action_id.empty()) {
    return failure("--action-id is required");
  }
  for (const auto& option : job.options) {
    if (option.required && !command.arguments.has(option.name)) {
      return failure(fmt::format("{} needs --{}", job.name, option.name));
    }
  }
  return ParseOutcome{std::move(command), {}};
}

std::string usage_text(const std::vector<JobEntry>& jobs,
                       const std::vector<SettingEntry>& settings) {
  std::string text =
      "usage: orvane-job <job> [--action-id ID] [--backend-url URL] [job options]\n"
      "\n"
      "Runs one job of the dataset-processing service, for a platform action\n"
      "unless the job says otherwise. The backend address defaults to the\n"
      "ORVANE_BACKEND_URL setting. Exit status: 0 when the job returned, 1 when\n"
      "it failed (the error on standard error), 2 on bad usage.\n"
      "\n"
      "jobs:\n";
  for (const auto& job : jobs) {
    // The job name is padded to 22 columns and the option text to 30, so descriptions line up.
    text += fmt::format("  {:<22} {}{}\n", job.name, job.description,
                        job.needs_action ? "" : " (no action)");
    for (const auto& option : job.options) {
      const std::string shown = fmt::format("--{} {}", option.name, option.value_name);
      text += fmt::format("      {:<30} {}{}\n", shown, option.help,
                          option.required ? " (required)" : "");
    }
  }
  text += "\nsettings (environment):\n";
  for (const auto& setting : settings) {
    text += fmt::format("  {:<34} {}\n", setting.name, setting.help);
  }
  return text;
}

}  // namespace orvane_data_processing::job_runner
