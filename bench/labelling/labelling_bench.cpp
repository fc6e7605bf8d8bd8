// bench_labelling [items=5000] [latency_ms=50] [rounds=2]
//
// Labels `items` items with the labelling job against the model stand-in,
// whose every prediction takes `latency_ms`, and sends the same prediction
// requests with one `curl --parallel --parallel-max 40` process (the job's
// 4 label workers keep 40 predictions in flight). The two sides alternate
// `rounds` times and the better round of each counts. Prints both rates and
// their ratio (job / curl).

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "auto_annotate/auto_annotate.hpp"
#include "core/json_writer.hpp"
#include "core/numbers.hpp"
#include "platform/sdk/projects.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/model_server.hpp"

namespace odp = orvane_data_processing;
namespace aa = odp::auto_annotate;
namespace sdk = odp::platform::sdk;
using Clock = std::chrono::steady_clock;
using odp::Json;

namespace {

// Forty parallel transfers on the curl side. main also uses this value to size the fixture, so
// changing it changes the room left for the job's calls.
constexpr int kCurlParallel = 40;
// write_dataset writes the action under this id and run_job reads it back through AutoAnnotate, so
// the two must stay the same.
constexpr const char* kActionId = "bench-label";

struct Settings {
  int items = 5000;
  int latency_ms = 50;
  int rounds = 2;
};

// Positional arguments fill items, latency_ms and rounds in that order, and any argument past the
// third is ignored. For example, `bench_labelling 200` gives items 200, latency 50 and rounds 2.
Settings parse_settings(int argc, char** argv) {
  Settings settings;
  int* const fields[] = {&settings.items, &settings.latency_ms, &settings.rounds};
  // The bound of 3 keeps the index inside the three-entry fields array.
  for (int index = 1; index < argc && index <= 3; ++index) {
    *fields[index - 1] = static_cast<int>(odp::parse_int(argv[index]));
  }
  // rounds must be at least 1 so the timing loop runs and both best times leave their 1e300 start.
  // items must be at least 1 because it is the numerator of both rates.
  if (settings.items < 1 || settings.latency_ms < 0 || settings.rounds < 1) {
    throw std::invalid_argument("usage: bench_labelling [items] [latency_ms] [rounds]");
  }
  return settings;
}

// Builds one item per object URL with ids padded to five digits. It stores them as dataset "bench"
// version v1.0 and writes a label action whose jobParams name that same dataset and version. It
// returns the URLs in item order, so curl posts the same inputs the job labels.
std::vector<std::string> write_dataset(odp::testing::LocalPlatformFixture& platform, int count) {
  Json items = Json::array();
  std::vector<std::string> urls;
  for (int index = 0; index < count; ++index) {
    // Index 42 gives bench/img_00042.jpg and item-00042. Past 99999 the field just grows wider.
    urls.push_back(platform.object_url(fmt::format("bench/img_{:05d}.jpg", index)));
    items.push_back({{"_id", fmt::format("item-{:05d}", index)},
                     {"fileLocation", urls.back()},
                     {"height", 96},
                     {"width", 128},
                     {"area", 96 * 128},
                     {"versionInfo", {{{"version", "v1.0"}, {"itemSetType", "train"}}}}});
  }
  platform.write_items("bench", "v1.0", items);
  platform.write_action(kActionId, {{"action", "label"},
                                    {"serviceName", "data-processing"},
                                    {"_idProject", "p1"},
                                    {"jobParams",
                                     {{"dataset_id", "bench"},
                                      {"version", "v1.0"},
                                      {"project_type", "detection"},
                                      {"labels", {"object"}},
                                      {"checkpointType", "pretrained"},
                                      {"model_family", "yolo"},
                                      {"model_key", "yolov8n"}}}});
  return urls;
}

// The job from deployment to completion; the seconds of its labelling run.
double run_job(odp::testing::LocalPlatformFixture& platform) {
  aa::LabellingSettings settings;
  // A zero initial wait, so the job adds no fixed pause before it checks deployment readiness.
  settings.readiness.initial_wait = std::chrono::seconds(0);
  settings.deploy.base_url = platform.base_url();
  aa::AutoAnnotate job(platform.session(), kActionId, settings);
  // The deployment is created before the clock starts, so only start_processing is timed, in the
  // same way that run_curl creates its deployment outside its timing.
  job.create_model_deployment();
  const auto start = Clock::now();
  job.start_processing();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// JSON string encoding gives a double-quoted value with backslash escapes, which is the form
// curl's config file reads for values that contain spaces.
std::string quoted(const std::string& text) {
  return odp::dump_json(Json(text));
}

// One curl process, one POST per item to a deployment of its own.
double run_curl(odp::testing::LocalPlatformFixture& platform, const std::vector<std::string>& urls,
                const std::string& folder) {
  // The curl side gets its own detection deployment and one auth key, taken from entry 0 of the
  // list create_auth_key(1) returns.
  sdk::DeploymentRequest request;
  request.model_output = "detection";
  const sdk::DeployOptions options{platform.base_url()};
  const auto created = sdk::Projects(platform.session(), "p1", options)._create_deployment(request);
  const std::string key = created.deployment->create_auth_key(1)[0]["key"];
  const std::string predict =
      platform.base_url() + "/deployments/" + created.deployment->deployment_id() + "/predict";

  const std::string config_path = folder + "/curl.cfg";
  {
    std::ofstream config(config_path);
    for (std::size_t index = 0; index < urls.size(); ++index) {
      // "next" closes the options of one transfer, so each POST carries only its own body and
      // headers instead of gathering every earlier one.
      if (index > 0) config << "next\n";
      config << "url = " << quoted(predict) << "\n"
             << "header = " << quoted("Authorization: Bearer " + key) << "\n"
             << "header = \"Content-Type: application/json\"\n"
             << "data = " << quoted(odp::dump_json(Json{{"input_url", urls[index]}})) << "\n"
             << "output = \"/dev/null\"\n"
             << "write-out = \"%{http_code}\\n\"\n";
    }
  }
  // With write-out, curl prints one HTTP status line per transfer into this file.
  const std::string codes_path = folder + "/curl_codes.txt";
  // --parallel-immediate: without it curl holds new transfers back to see
  // whether they can share a connection, which HTTP/1.1 answers never allow;
  // the baseline would then measure that wait.
  const std::string command = fmt::format(
      "curl --no-progress-meter --parallel --parallel-immediate --parallel-max {} "
      "--config '{}' > '{}'",
      kCurlParallel, config_path, codes_path);
  // The timed span covers the whole curl process, including its start-up and the reading of its
  // config file.
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) throw std::runtime_error("curl failed");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::ifstream codes(codes_path);
  std::size_t answered = 0;
  // Only lines that are exactly "200" count. Any other status, or a missing line, leaves the count
  // short.
  for (std::string line; std::getline(codes, line);) answered += line == "200" ? 1 : 0;
  // For example, 5000 items with 4998 lines of "200" throws "curl got 4998 answers of 5000".
  if (answered != urls.size()) {
    throw std::runtime_error(fmt::format("curl got {} answers of {}", answered, urls.size()));
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Settings settings = parse_settings(argc, argv);
    spdlog::set_level(spdlog::level::warn);
    // Room for every call in flight, on both sides, with some to spare.
    odp::testing::LocalPlatformFixture platform({}, 2 * kCurlParallel + 16);
    odp::testing::ModelServer model(platform.server());
    model.set_latency(std::chrono::milliseconds(settings.latency_ms));
    const auto urls = write_dataset(platform, settings.items);
    // curl.cfg and curl_codes.txt go under the fixture's root.
    const std::string folder = platform.root();

    // The 1e300 start lets the first measured time win the first std::min.
    double best_job = 1e300;
    double best_curl = 1e300;
    // In each round curl runs first and then the job, against the same dataset and model, so a
    // load that changes over time touches both sides.
    for (int round = 0; round < settings.rounds; ++round) {
      best_curl = std::min(best_curl, run_curl(platform, urls, folder));
      best_job = std::min(best_job, run_job(platform));
    }
    // Both rates are items per second. For example, 5000 items in 8 s gives 625 per second.
    const double curl_rate = settings.items / best_curl;
    const double job_rate = settings.items / best_job;
    std::printf("model stand-in: %d ms per prediction, %d items, best of %d rounds\n",
                settings.latency_ms, settings.items, settings.rounds);
    std::printf("curl --parallel-max %d: %7.2f s = %8.1f predictions/s\n", kCurlParallel, best_curl,
                curl_rate);
    std::printf(
        "labelling job:          %7.2f s = %8.1f items/s (paging, predictions, "
        "annotations, write-back)\n",
        best_job, job_rate);
    // The ratio equals best_curl / best_job. For example, curl at 6.0 s and the job at 6.5 s give
    // about 0.92.
    std::printf("ratio job/curl:         %.2f (goal >= 0.9)\n", job_rate / curl_rate);
    std::printf("peak predictions in flight: %zu\n", model.peak_in_flight());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_labelling: %s\n", error.what());
    return 1;
  }
}
