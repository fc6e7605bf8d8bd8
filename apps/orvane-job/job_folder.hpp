#pragma once
// The folder a job works in: fresh for each run, the current folder while
// the job runs (made so before any of its threads starts), removed after a
// success and kept, for a look, after a failure.

#include <string>

namespace orvane_data_processing::job_runner {

class JobFolder {
 public:
  // Creates <parent>/<prefix>XXXXXX (the parent too, when missing) and makes
  // it the current folder.
  JobFolder(const std::string& parent, const std::string& prefix);
  // Returns to the previous folder; removes the job folder unless kept.
  ~JobFolder();
  JobFolder(const JobFolder&) = delete;
  JobFolder& operator=(const JobFolder&) = delete;

  const std::string& path() const noexcept { return path_; }
  // Keeps the folder when the object goes away (after a failure).
  void keep() noexcept { keep_ = true; }

 private:
  std::string previous_;
  std::string path_;
  bool keep_ = false;
};

}  // namespace orvane_data_processing::job_runner
