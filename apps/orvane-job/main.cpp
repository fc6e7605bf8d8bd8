// orvane-job <job> [--action-id ID] [--backend-url URL] [job options]:
// constructs one job from a platform session (and the action record id, for
// jobs that serve an action) and runs it.

#include <spdlog/cfg/env.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.hpp"
#include "core/logging.hpp"
#include "jobs.hpp"

namespace odp = orvane_data_processing;
namespace runner = odp::job_runner;

namespace {

// Exit codes: 0 for success or --help, 1 when a job throws, 2 for a bad command line or a
// UsageError.
constexpr int kExitOk = 0;
constexpr int kExitJobFailed = 1;
constexpr int kExitUsage = 2;

// Writes the message and the full usage to standard error, and returns 2 so callers can write
// return usage_error(...).
int usage_error(const std::string& message) {
  std::fprintf(stderr, "orvane-job: %s\n%s", message.c_str(),
               runner::usage_text(runner::job_table(), runner::settings_table()).c_str());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Logging goes to standard error, which leaves standard output to result lines such as
  // register-dataset's.
  spdlog::set_default_logger(spdlog::stderr_color_mt("orvane-job"));
  spdlog::cfg::load_env_levels();  // SPDLOG_LEVEL=debug shows the debug lines

  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const runner::ParseOutcome parsed = runner::parse_command_line(args, runner::job_table());
  if (!parsed.command) return usage_error(parsed.error);
  const runner::CommandLine& command = *parsed.command;
  if (command.help) {
    std::fputs(runner::usage_text(runner::job_table(), runner::settings_table()).c_str(), stdout);
    return kExitOk;
  }

  try {
    // A job with needs_backend false gets a default Session, so no backend URL is needed.
    auto session = command.job->needs_backend
                       ? odp::platform::Session::from_settings(command.backend_url)
                       : odp::platform::Session{};
    command.job->run(session, command.arguments);
  } catch (const runner::UsageError& error) {
    return usage_error(error.what());
  } catch (const std::exception& error) {
    // The message passes through redact_urls_in_text before it is printed.
    std::fprintf(stderr, "orvane-job: %s failed: %s\n", command.job->name.c_str(),
                 odp::redact_urls_in_text(error.what()).c_str());
    return kExitJobFailed;
  }
  return kExitOk;
}
