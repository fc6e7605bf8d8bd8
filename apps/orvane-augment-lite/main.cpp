// orvane-augment-lite --kafka-config FILE
// Runs the reduced augmentation engine the way the code that hosts it does:
// builds it from the Kafka settings in FILE (a JSON object: consumer_topic,
// producer_topic, bootstrap_servers [list], consumer_group, security keys),
// starts it, and on SIGTERM or SIGINT stops it so that every item consumed
// is still published. Exit 0 after a clean drain, 1 when the engine cannot
// be built or lost items, 2 on bad usage. Logs go to standard error.

#include <signal.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "augment_lite/pipeline_builder.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: orvane-augment-lite --kafka-config FILE\n"
    "  FILE holds the engine's Kafka settings as one JSON object:\n"
    "  {\"consumer_topic\", \"producer_topic\", \"bootstrap_servers\": [\"host:port\"],\n"
    "   \"consumer_group\" (default \"augmentation_pipeline\"), security_protocol, sasl_*, "
    "ssl_*}.\n"
    "  SIGTERM or SIGINT stops intake; what was consumed is published before exit.\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "orvane-augment-lite: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

odp::Json read_config(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw odp::IoError("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return odp::parse_json(text.str());
}

// Blocks the stop signals in this thread and in every thread started after
// it, so that only the watcher takes them.
sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// Turns each stop signal into request_stop() until `finished`.
void watch_signals(const sigset_t& signals, odp::augment_lite::LitePipeline& pipeline,
                   const std::atomic<bool>& finished) {
  const timespec step{0, 200'000'000};
  while (!finished) {
    const int received = sigtimedwait(&signals, nullptr, &step);
    if (received <= 0) continue;
    odp::log_info("Received %s: stopping intake, publishing the items in hand",
                  received == SIGTERM ? "SIGTERM" : "SIGINT");
    pipeline.request_stop();
  }
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_default_logger(spdlog::stderr_color_mt("orvane-augment-lite"));

  std::string config_path;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (argument != "--kafka-config") return usage_error("unknown option " + std::string(argument));
    if (index + 1 >= argc) return usage_error("missing value after --kafka-config");
    config_path = argv[++index];
  }
  if (config_path.empty()) return usage_error("--kafka-config is required");

  // Before any thread starts: the Kafka clients start theirs when built.
  const sigset_t signals = block_stop_signals();

  std::unique_ptr<odp::augment_lite::LitePipeline> pipeline;
  try {
    pipeline = odp::augment_lite::create_augment_job_pipeline(read_config(config_path));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvane-augment-lite: %s\n", error.what());
    return kExitFailed;
  }
  if (!pipeline) return kExitFailed;  // the reason is logged

  std::atomic<bool> finished{false};
  std::thread watcher([&] { watch_signals(signals, *pipeline, finished); });
  int status = kExitOk;
  try {
    pipeline->start();
    pipeline->wait_to_finish_processing_and_stop();
    if (const std::size_t lost = pipeline->total_raised(); lost > 0) {
      odp::log_error("%d stage workers failed; items may be lost", lost);
      status = kExitFailed;
    }
  } catch (const std::exception& error) {
    odp::log_error("The augmentation pipeline failed: %s", odp::redact_urls_in_text(error.what()));
    status = kExitFailed;
  }
  finished = true;
  watcher.join();
  return status;
}
