// orvane-job <job> --action-id ID [--backend-url URL]: constructs one job
// from a platform session and the action record id, and runs it.

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/logging.hpp"
#include "jobs.hpp"

namespace odp = orvane_data_processing;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitJobFailed = 1;
constexpr int kExitUsage = 2;

struct Arguments {
  std::string job;
  std::string action_id;
  std::optional<std::string> backend_url;
  bool help = false;
};

void print_usage(std::FILE* out) {
  std::fprintf(out,
               "usage: orvane-job <job> --action-id ID [--backend-url URL]\n"
               "\n"
               "Runs one job of the dataset-processing service for a platform action.\n"
               "The backend address defaults to the ORVANE_BACKEND_URL setting.\n"
               "\n"
               "jobs:\n");
  for (const auto& job : odp::job_runner::job_table()) {
    std::fprintf(out, "  %-22s %s\n", job.name.c_str(), job.description.c_str());
  }
}

// Returns nullopt (after a message) on bad usage.
std::optional<Arguments> parse_arguments(const std::vector<std::string_view>& args) {
  Arguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const auto value = [&](std::string_view option) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "orvane-job: %s needs a value\n", std::string(option).c_str());
        return std::nullopt;
      }
      return std::string(args[++i]);
    };
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
    } else if (arg == "--action-id") {
      auto id = value(arg);
      if (!id) return std::nullopt;
      parsed.action_id = *id;
    } else if (arg == "--backend-url") {
      auto url = value(arg);
      if (!url) return std::nullopt;
      parsed.backend_url = *url;
    } else if (arg.starts_with("-")) {
      std::fprintf(stderr, "orvane-job: unknown option %s\n", std::string(arg).c_str());
      return std::nullopt;
    } else if (parsed.job.empty()) {
      parsed.job = arg;
    } else {
      std::fprintf(stderr, "orvane-job: unexpected argument %s\n", std::string(arg).c_str());
      return std::nullopt;
    }
  }
  return parsed;
}

const odp::job_runner::JobEntry* find_job(const std::string& name) {
  for (const auto& job : odp::job_runner::job_table()) {
    if (job.name == name) return &job;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_default_logger(spdlog::stderr_color_mt("orvane-job"));

  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const std::optional<Arguments> arguments = parse_arguments(args);
  if (!arguments) {
    print_usage(stderr);
    return kExitUsage;
  }
  if (arguments->help) {
    print_usage(stdout);
    return kExitOk;
  }
  const auto* job = find_job(arguments->job);
  if (job == nullptr || arguments->action_id.empty()) {
    if (arguments->job.empty()) {
      std::fprintf(stderr, "orvane-job: no job given\n");
    } else if (job == nullptr) {
      std::fprintf(stderr, "orvane-job: unknown job %s\n", arguments->job.c_str());
    } else {
      std::fprintf(stderr, "orvane-job: --action-id is required\n");
    }
    print_usage(stderr);
    return kExitUsage;
  }

  try {
    auto session = odp::platform::Session::from_settings(arguments->backend_url);
    job->run(session, arguments->action_id);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvane-job: %s failed: %s\n", job->name.c_str(),
                 odp::redact_urls_in_text(error.what()).c_str());
    return kExitJobFailed;
  }
  return kExitOk;
}
