/*
 * Defines the augmentation-server job, which serves either service version for a platform action.
 * Its run function first blocks the stop signals and tunes the process, both before any server
 * thread exists. It then reads and checks --port, --api and --ip and runs the chosen server type
 * through one template. That template blocks in wait_for_shutdown until the server ends.
 */
#include "augmentation_server_job.hpp"

#include <optional>
#include <string>

#include "augment_api/augment_api.hpp"
#include "augment_api_core/process_tuning.hpp"
#include "augment_api_v2/augment_api_v2.hpp"
#include "core/numbers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::job_runner {
namespace {

int port_option(const JobArguments& arguments) {
  const std::string text = arguments.get_or("port", "");
  // A parse failure leaves -1, so empty or non-numeric text is reported by the range check below
  // as a UsageError.
  std::int64_t port = -1;
  try {
    port = parse_int(text);
  } catch (const std::exception&) {
  }
  if (port < 0 || port > 65535)
    throw UsageError("--port must be a number from 0 to 65535: " + text);
  return static_cast<int>(port);
}

// Both server types share this constructor and call shape; the call returns only after
// wait_for_shutdown does.
template <typename Server>
void serve(platform::Session& session, const JobArguments& arguments, int port,
           const std::optional<std::string>& ip) {
  Server server(session, arguments.action_id, port, ip);
  server.start_server();
  server.wait_for_shutdown();
}

}  // namespace

JobEntry augmentation_server_job() {
  return {
      "augmentation-server",
      "serve on-request augmentations over HTTP until SIGTERM or SIGINT",
      true,
      {{"port", "N", "port to listen on (0: a free one)", true},
       {"ip", "ADDR", "address announced to the backend (default: looked up)", false},
       {"api", "v1|v2", "service version: v2 named strategies (default), v1 the catalogue", false}},
      [](platform::Session& session, const JobArguments& arguments) {
        // Before any thread starts, so only the service's watcher takes them.
        augment_api_core::block_stop_signals();
        augment_api_core::tune_process_for_image_requests();
        // The port is checked after the process setup, so a bad --port still fails with a
        // UsageError before any server is made.
        const int port = port_option(arguments);
        const std::string api = arguments.get_or("api", "v2");
        // Without --ip, nullopt is passed to the server.
        const std::optional<std::string> ip = arguments.get("ip");
        if (api == "v2") {
          serve<augment_api_v2::AugmentationServer>(session, arguments, port, ip);
        } else if (api == "v1") {
          serve<augment_api::AugmentationServer>(session, arguments, port, ip);
        } else {
          throw UsageError("--api must be v1 or v2: " + api);
        }
      }};
}

}  // namespace orvane_data_processing::job_runner
