/*
 * Builds the two import jobs. The "import" job runs the intake processor for an action inside a
 * fresh job folder, and keeps that folder when processing throws. The "register-dataset" job
 * copies command-line options into RegisterDatasetOptions, registers the dataset and prints its
 * dataset_id= and action_id= lines on standard output. While it registers, a scoped guard points
 * descriptor 1 at standard error, so only those two result lines reach standard output. import_job
 * and register_dataset_job return the entries that the job table collects.
 */
#include "import_jobs.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "intake_processor/intake_processor.hpp"
#include "job_folder.hpp"
#include "register_dataset/register_dataset.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::job_runner {
namespace {

// While alive, what the process writes to standard output goes to standard
// error instead: the progress lines of the dataset scan must not mix with
// the result lines a caller parses.
class StandardOutputToError {
 public:
  // Both the C++ and the C buffers are flushed before the swap, so text written earlier still
  // reaches the real standard output. If dup fails, saved_ stays negative and no redirection
  // happens.
  StandardOutputToError() {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    if (saved_ >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  // Flushes first so that output buffered during the scan goes to standard error before descriptor
  // 1 is restored. It restores only when the earlier dup succeeded, then closes the saved copy.
  ~StandardOutputToError() {
    std::cout.flush();
    std::fflush(stdout);
    if (saved_ >= 0) {
      ::dup2(saved_, STDOUT_FILENO);
      ::close(saved_);
    }
  }
  // Copying is deleted because two copies would both restore and close the same saved descriptor.
  StandardOutputToError(const StandardOutputToError&) = delete;
  StandardOutputToError& operator=(const StandardOutputToError&) = delete;

 private:
  // -1 means nothing was saved, and the destructor then skips the restore.
  int saved_ = -1;
};

// The folder is made first, so the intake processor runs with it as the current folder. On a
// throw, keep() leaves the folder for inspection and the exception is rethrown unchanged, so the
// runner still reports the failure. On success the folder is removed when `folder` leaves scope.
void run_import(platform::Session& session, const JobArguments& arguments) {
  JobFolder folder(arguments.get_or("work-dir", std::filesystem::temp_directory_path().string()),
                   "odp-import-");
  try {
    intake_processor::IntakeProcessor(session, arguments.action_id).start_processing();
  } catch (...) {
    folder.keep();
    throw;
  }
}

void run_register_dataset(platform::Session& session, const JobArguments& arguments) {
  // Either option is enough, and both may be given. The UsageError makes the runner print the
  // usage and exit 2.
  if (!arguments.has("path") && !arguments.has("source-url")) {
    throw UsageError("register-dataset needs --path or --source-url");
  }
  register_dataset::RegisterDatasetOptions options;
  options.dataset_name = arguments.get_or("name", "");
  options.project_id = arguments.get_or("project-id", "");
  options.account_number = arguments.get_or("account-number", "");
  // An option that is not given keeps the default already set in RegisterDatasetOptions; the
  // options read with "" fall back to an empty string.
  options.input_type = arguments.get_or("input-type", options.input_type);
  options.dataset_type = arguments.get_or("dataset-type", options.dataset_type);
  options.project_type = arguments.get_or("project-type", options.project_type);
  options.dataset_path = arguments.get_or("path", "");
  options.source_url = arguments.get_or("source-url", "");
  options.url_type = arguments.get_or("url-type", "");
  options.bucket_alias = arguments.get_or("bucket-alias", "");
  options.compute_alias = arguments.get_or("compute-alias", "");
  options.target_cloud_storage = arguments.get_or("target-cloud-storage", "");
  options.source_credential_alias = arguments.get_or("source-credential-alias", "");
  options.bucket_alias_service_provider =
      arguments.get_or("bucket-alias-service-provider", options.bucket_alias_service_provider);
  std::string dataset_id;
  std::string action_id;
  {
    // The inner block limits the guard's life: standard output is restored at the closing brace,
    // before printf runs.
    const StandardOutputToError quiet;
    const platform::sdk::Dataset dataset = register_dataset::register_dataset(session, options);
    dataset_id = dataset.dataset_id();
    action_id = dataset.import_action_id();
  }
  // Prints two key=value lines, for example "dataset_id=abc" then "action_id=xyz". The flush
  // pushes them through at once when standard output is a pipe.
  std::printf("dataset_id=%s\naction_id=%s\n", dataset_id.c_str(), action_id.c_str());
  std::fflush(stdout);
}

}  // namespace

// needs_action is true, so the runner requires --action-id. work-dir is this job's only extra
// option.
JobEntry import_job() {
  return {"import",
          "import a registered dataset into its version",
          true,
          {{"work-dir", "DIR", "where the job's own folder is made (default: the temp folder)"}},
          run_import};
}

// needs_action is false. Options flagged true are required by the parser. The choice between path
// and source-url is checked only in run_register_dataset.
JobEntry register_dataset_job() {
  return {
      "register-dataset",
      "create a dataset from a local folder, archive or URL; prints dataset_id= and action_id=",
      false,
      {
          {"name", "N", "dataset name", true},
          {"project-id", "P", "project id", true},
          {"account-number", "A", "account number", true},
          {"input-type", "T", "annotation layout (\"unlabeled\", \"yolo\", \"mot\", ...)", true},
          {"dataset-type", "D", "\"detection\" (default), or \"video\"/\"frames\" for videos"},
          {"path", "DIR", "local dataset folder or archive"},
          {"source-url", "URL", "dataset URL (when no --path is given)"},
          {"project-type", "T", "project type (default \"detection\")"},
          {"url-type", "T", "kind of the source URL"},
          {"bucket-alias", "B", "destination bucket alias"},
          {"compute-alias", "C", "compute alias"},
          {"target-cloud-storage", "S", "target cloud storage"},
          {"source-credential-alias", "C", "credential alias of the source"},
          {"bucket-alias-service-provider", "P", "bucket provider (default \"auto\")"},
      },
      run_register_dataset};
}

}  // namespace orvane_data_processing::job_runner
