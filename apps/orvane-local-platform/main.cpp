// orvane-local-platform --root DIR --port N [--host 127.0.0.1] [--token T] [--kafka-mock]
// Serves the loopback platform (see platform/local_platform/local_platform.hpp)
// until SIGINT or SIGTERM. Prints "listening on <url>" once ready, and with
// --kafka-mock "kafka bootstrap <host:port>" (platform/local_platform/local_kafka.hpp).

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "platform/local_platform/import_routes.hpp"
#include "platform/local_platform/item_routes.hpp"
#include "platform/local_platform/local_kafka.hpp"
#include "platform/local_platform/local_platform.hpp"
#include "platform/local_platform/model_routes.hpp"
#include "platform/local_platform/upload_routes.hpp"

namespace odp = orvane_data_processing;

namespace {

// Printed to standard output for --help and to standard error after a usage error.
constexpr const char* kUsage =
    "usage: orvane-local-platform --root DIR --port N [--host 127.0.0.1] [--token T] "
    "[--kafka-mock]\n"
    "  --port 0 picks a free port; with --token every backend path needs\n"
    "  \"Authorization: Bearer T\".\n"
    "  Model deployments (/deployments) answer with a trivial model: one\n"
    "  centred box per image, category \"object\".\n"
    "  --kafka-mock runs a Kafka mock cluster with the augmentation topics and\n"
    "  their responders; its address goes to DIR/kafka_bootstrap.txt.\n";

int usage_error(const std::string& message) {
  std::cerr << "orvane-local-platform: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  odp::platform::LocalPlatformOptions options;
  bool have_root = false;
  bool have_port = false;
  bool kafka_mock = false;
  // --help and --kafka-mock take no value. Every other argument consumes the next one as its
  // value, so a trailing "--foo" reports a missing value rather than an unknown option.
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--kafka-mock") {
      kafka_mock = true;
      continue;
    }
    if (index + 1 >= argc) return usage_error("missing value after " + std::string(argument));
    const std::string value = argv[++index];
    if (argument == "--root") {
      options.root = value;
      have_root = true;
    } else if (argument == "--port") {
      try {
        const auto port = odp::parse_int(value);
        // parse_int throws ValueError for text that is not a number. The accepted range is 0 to
        // 65535, and 0 picks a free port.
        if (port < 0 || port > 65535) return usage_error("port out of range: " + value);
        options.port = static_cast<int>(port);
      } catch (const odp::ValueError&) {
        return usage_error("port is not a number: " + value);
      }
      have_port = true;
    } else if (argument == "--host") {
      options.host = value;
    } else if (argument == "--token") {
      options.token = value;
    } else {
      return usage_error("unknown option " + std::string(argument));
    }
  }
  // --host and --token are optional and keep the defaults in LocalPlatformOptions.
  if (!have_root || !have_port) return usage_error("--root and --port are required");

  // Block the stop signals before any thread starts, so only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // The mask is set in the main thread before the platform starts any thread, so threads created
  // later inherit it. Without it, SIGINT's default action would end the process before the
  // platform object is destroyed.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    odp::platform::LocalPlatform platform(options);
    odp::platform::add_import_routes(platform);  // ahead of the upload routes it refines
    odp::platform::add_upload_routes(platform);
    odp::platform::add_item_routes(platform);
    odp::platform::add_model_routes(platform);
    std::unique_ptr<odp::platform::LocalKafka> kafka;
    // kafka is declared after platform, so it is destroyed first at the end of the try block.
    if (kafka_mock) kafka = std::make_unique<odp::platform::LocalKafka>(platform);
    // std::endl flushes, so a parent process reading the pipe sees the ready line at once.
    std::cout << "listening on " << platform.base_url() << std::endl;
    if (kafka) std::cout << "kafka bootstrap " << kafka->bootstrap() << std::endl;
    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives. Leaving the try block then destroys kafka and
    // platform in that order.
    sigwait(&stop_signals, &received);
    std::cerr << "orvane-local-platform: stopping\n";
  } catch (const std::exception& error) {
    std::cerr << "orvane-local-platform: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
