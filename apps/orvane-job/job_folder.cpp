/*
 * Creates a uniquely named work folder under a parent with mkdtemp and makes it the current
 * folder. On destruction it returns to the previous folder and removes the work folder unless
 * keep() was called.
 */
#include "job_folder.hpp"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::job_runner {

// previous_ is captured before the folder changes. mkdtemp rewrites the trailing XXXXXX in place,
// so it needs a writable, NUL-terminated copy of the pattern.
JobFolder::JobFolder(const std::string& parent, const std::string& prefix)
    : previous_(fs::current_path().string()) {
  fs::create_directories(parent);
  std::string pattern = (fs::absolute(parent) / (prefix + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw IoError("cannot create a job folder in " + parent);
  path_ = buffer.data();
  fs::current_path(path_);
}

// The error_code overloads keep the destructor from throwing, even when the previous folder is
// gone or the removal fails.
JobFolder::~JobFolder() {
  std::error_code error;
  fs::current_path(previous_, error);
  if (keep_) {
    log_error("Job folder kept for inspection: %s", path_);
    return;
  }
  fs::remove_all(path_, error);
  if (error) log_warning("Could not remove the job folder %s: %s", path_, error.message());
}

}  // namespace orvane_data_processing::job_runner
