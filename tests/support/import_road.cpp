/*
 * Registers the import and upload routes on a local platform and runs a job process against it
 * with the arguments and environment it needs.
 */
#include "support/import_road.hpp"

#include <filesystem>

#include "platform/local_platform/import_routes.hpp"
#include "platform/local_platform/upload_routes.hpp"

namespace orvane_data_processing::testing {

void add_import_road_routes(LocalPlatformFixture& platform) {
  platform::add_import_routes(platform.server());
  platform::add_upload_routes(platform.server());
}

ProcessResult run_import_job(const std::string& job_app, std::vector<std::string> arguments,
                             const LocalPlatformFixture& platform, const std::string& temp_folder,
                             std::vector<std::pair<std::string, std::string>> settings,
                             const std::string& folder) {
  // The job program leads the command line, and the backend address follows the caller's own
  // arguments.
  arguments.insert(arguments.begin(), job_app);
  arguments.push_back("--backend-url");
  arguments.push_back(platform.base_url());
  std::filesystem::create_directories(temp_folder);
  settings.emplace_back("TMPDIR", temp_folder);
  // Zero, so the job's retries add no real waiting to a test.
  settings.emplace_back("ORVANE_IMPORT_RETRY_PAUSE_MS", "0");
  return run_process(arguments, settings, folder);
}

}  // namespace orvane_data_processing::testing
