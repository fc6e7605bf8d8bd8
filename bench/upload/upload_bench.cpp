// upload_bench [files=2000] [kib=200] [parallel=16]
//
// Uploads `files` files of `kib` KiB to the local platform's object store
// through pre-signed URLs (one address request, then upload_file from a
// thread pool), and PUTs the same files with one `curl --parallel` process
// with as many parallel transfers. Each side runs twice, alternating, and the
// better run counts. Prints both throughputs and their ratio (ours / curl).

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "core/logging.hpp"
#include "core/thread_pool.hpp"
#include "intake_helpers/upload/presigned_upload.hpp"
#include "platform/local_platform/local_platform.hpp"
#include "platform/local_platform/upload_routes.hpp"
#include "platform/rpc_client.hpp"

namespace odp = orvane_data_processing;
namespace ih = odp::intake_helpers;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Positional arguments replace these defaults in this order through atoi.
struct Settings {
  int files = 2000;
  int kib = 200;
  int parallel = 16;
};

// One engine seeded with 42 refills the whole buffer for each file, so the files differ from each
// other but are the same from run to run. Each byte keeps the low eight bits of a 64-bit draw.
std::vector<std::string> make_files(const fs::path& folder, const Settings& settings) {
  fs::create_directories(folder);
  std::mt19937_64 engine(42);
  std::string bytes(static_cast<std::size_t>(settings.kib) * 1024, '\0');
  std::vector<std::string> paths;
  for (int i = 0; i < settings.files; ++i) {
    for (char& byte : bytes) byte = static_cast<char>(engine());
    const fs::path path = folder / fmt::format("file_{:05d}.bin", i);
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Paths stay in index order, which both runners rely on to pair file i with cloud name i.
    paths.push_back(path.string());
  }
  return paths;
}

std::vector<std::string> cloud_names(const std::string& prefix, int count) {
  std::vector<std::string> names;
  // Names are zero-padded to five digits: prefix "odp1" and i = 7 give "odp1/file_00007.bin". Each
  // run uses its own prefix, so no run writes to names another run wrote.
  for (int i = 0; i < count; ++i) names.push_back(fmt::format("{}/file_{:05d}.bin", prefix, i));
  return names;
}

double run_ours(odp::platform::RpcClient& rpc, const std::vector<std::string>& files,
                const std::string& prefix, int parallel) {
  // The clock starts before the single batch request for addresses, so that round trip and
  // building the pool count in our time.
  const auto start = Clock::now();
  const std::vector<std::string> names = cloud_names(prefix, static_cast<int>(files.size()));
  const odp::Json urls = ih::get_batch_pre_signed_upload_urls(names, rpc, "samples");
  // The reply must map every cloud name to its address; a name missing from it makes at() throw,
  // and main reports that and exits with 1.
  if (!urls.is_object()) throw std::runtime_error("no upload addresses");
  odp::ThreadPool pool(static_cast<std::size_t>(parallel));
  std::vector<std::future<ih::UploadResult>> results;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The file path and the address are copied into the task, so the task does not depend on the
    // loop variables once the loop moves on.
    results.push_back(pool.submit([file = files[i], url = urls.at(names[i]).get<std::string>()] {
      return ih::upload_file(file, url);
    }));
  }
  // Waits for every future in the order they were submitted, and the first upload that does not
  // report uploaded ends the benchmark with an error.
  for (auto& result : results) {
    if (result.get() != ih::UploadResult::uploaded) throw std::runtime_error("an upload failed");
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double run_curl(odp::platform::LocalPlatform& platform, const std::vector<std::string>& files,
                const std::string& prefix, int parallel, const fs::path& work) {
  // Each line of the config sets one transfer: the object's platform address, the file to PUT and
  // a discarded response body.
  const fs::path config = work / (prefix + ".curlrc");
  {
    std::ofstream out(config);
    const std::vector<std::string> names = cloud_names(prefix, static_cast<int>(files.size()));
    for (std::size_t i = 0; i < files.size(); ++i) {
      out << "url = \"" << platform.object_url(names[i]) << "\"\n"
          << "upload-file = \"" << files[i] << "\"\n"
          << "output = \"/dev/null\"\n";
    }
  }
  const std::string command = fmt::format(
      "curl --silent --show-error --no-progress-meter --fail --parallel --parallel-max {} --config "
      "'{}'",
      parallel, config.string());
  // The clock starts only after the config is written, and it covers the whole curl process.
  const auto start = Clock::now();
  // A non-zero exit, including an HTTP error turned into failure by --fail, stops the benchmark.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("curl failed");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (argc > 1) settings.files = std::atoi(argv[1]);
  if (argc > 2) settings.kib = std::atoi(argv[2]);
  if (argc > 3) settings.parallel = std::atoi(argv[3]);
  spdlog::set_level(spdlog::level::warn);

  const fs::path work = fs::temp_directory_path() / ("upload_bench_" + std::to_string(::getpid()));
  fs::create_directories(work);
  try {
    const std::vector<std::string> files = make_files(work / "files", settings);
    odp::platform::LocalPlatform platform(
        odp::platform::LocalPlatformOptions{(work / "platform").string(), "127.0.0.1", 0, ""});
    odp::platform::add_upload_routes(platform);
    odp::platform::RpcClient rpc(platform.base_url(), "");

    // The first run of each side always replaces this starting value.
    double best_ours = 1e300;
    double best_curl = 1e300;
    // Each round runs curl first and then ours, so a load that comes and goes affects both sides
    // alike.
    for (int round = 0; round < 2; ++round) {
      best_curl = std::min(best_curl, run_curl(platform, files, fmt::format("curl{}", round),
                                               settings.parallel, work));
      best_ours =
          std::min(best_ours, run_ours(rpc, files, fmt::format("odp{}", round), settings.parallel));
    }
    // With the defaults, 2000 files of 200 KiB make 390.625 MiB.
    const double megabytes = settings.files * settings.kib / 1024.0;
    const double ours = megabytes / best_ours;
    const double curl = megabytes / best_curl;
    std::cout << fmt::format(
        "upload of {} files of {} KiB, {} parallel transfers\n"
        "  pre-signed upload_file: {:.1f} MiB/s ({:.2f} s)\n"
        "  curl --parallel:        {:.1f} MiB/s ({:.2f} s)\n"
        "  ratio (ours / curl):    {:.2f} (goal >= 0.9)\n",
        settings.files, settings.kib, settings.parallel, ours, best_ours, curl, best_curl,
        ours / curl);
  } catch (const std::exception& error) {
    std::cerr << "upload_bench: " << error.what() << "\n";
    // The work folder is removed on the error path as well as after a successful run.
    fs::remove_all(work);
    return 1;
  }
  fs::remove_all(work);
  return 0;
}
