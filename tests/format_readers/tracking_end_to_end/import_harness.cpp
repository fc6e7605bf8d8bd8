/*
 * Runs the job program as a child process against an in-process local platform, so that tests
 * drive a real register-then-import round trip. The constructor installs the import and upload
 * routes on the platform's server before any job runs. run_job adds the program path and the
 * platform's URL to each command and appends its stderr to logs_. register_and_import chains two
 * run_job calls, passing ids read from the first call's stdout into the second. video_items then
 * reads what the import stored for the dataset.
 */
#include "import_harness.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.hpp"
#include "platform/local_platform/import_routes.hpp"
#include "platform/local_platform/upload_routes.hpp"

namespace orvane_data_processing::testing {

// Jobs call back into these routes, so they must be installed before any run_job.
ImportHarness::ImportHarness() {
  platform::add_import_routes(platform_.server());
  platform::add_upload_routes(platform_.server());
}

ProcessResult ImportHarness::run_job(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), ODP_JOB_APP);
  arguments.push_back("--backend-url");
  arguments.push_back(platform_.base_url());
  std::filesystem::create_directories(dir_.file("tmp"));
  // TMPDIR points inside the test folder; a zero retry pause keeps failing requests from slowing
  // the test; debug logging makes logs_ more useful.
  ProcessResult result = run_process(arguments, {{"TMPDIR", dir_.file("tmp")},
                                                 {"ORVANE_IMPORT_RETRY_PAUSE_MS", "0"},
                                                 {"SPDLOG_LEVEL", "debug"}});
  // Output from every run builds up here, across both the register and import steps.
  logs_ += result.err;
  return result;
}

std::string ImportHarness::register_and_import(const std::string& input_type,
                                               const std::string& folder,
                                               const std::string& source_url) {
  std::vector<std::string> arguments = {"register-dataset",
                                        "--name",
                                        input_type,
                                        "--project-id",
                                        "p1",
                                        "--account-number",
                                        "acc",
                                        "--input-type",
                                        input_type,
                                        "--dataset-type",
                                        "video"};
  // A local folder is passed with --path and a remote source with --source-url; only one of them
  // is sent.
  if (source_url.empty()) {
    arguments.insert(arguments.end(), {"--path", folder});
  } else {
    arguments.insert(arguments.end(), {"--source-url", source_url});
  }
  const ProcessResult registered = run_job(arguments);
  EXPECT_EQ(registered.exit_code, 0) << registered.err;
  // Stdout is read as two lines. The dataset id is the first line after its first 11 characters.
  // The action id starts 11 characters after the newline and stops one character before the end of
  // the output.
  const std::size_t line_end = registered.out.find('\n');
  // Without a newline, no ids can be read, so the import step is skipped and an empty id is
  // returned.
  if (line_end == std::string::npos) return {};
  const std::string dataset_id = registered.out.substr(11, line_end - 11);
  const std::string action_id =
      registered.out.substr(line_end + 11, registered.out.size() - line_end - 12);
  const ProcessResult imported =
      run_job({"import", "--action-id", action_id, "--work-dir", dir_.file("work")});
  EXPECT_EQ(imported.exit_code, 0) << imported.err;
  return dataset_id;
}

// Items are keyed by their first frame's cloudPath minus everything up to its first '/'. Two items
// with the same key leave only the later one.
std::map<std::string, Json> ImportHarness::video_items(const std::string& dataset_id) const {
  const Json items = read_json_file(
      path_join({platform_.root(), "datasets", dataset_id, "v1.0", "video_items.json"}));
  std::map<std::string, Json> by_frame;
  for (const Json& item : items) {
    const Json& frames = item["fileInfoResponse"][0]["frames"];
    const std::string cloud_path = frames.begin()->at("cloudPath").get<std::string>();
    by_frame[cloud_path.substr(cloud_path.find('/') + 1)] = item;
  }
  return by_frame;
}

}  // namespace orvane_data_processing::testing
