#pragma once
// Runs orvane-job register-dataset and import against a local platform and
// reads back the video items the import wrote.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace orvane_data_processing::testing {

class ImportHarness {
 public:
  ImportHarness();

  LocalPlatformFixture& platform() { return platform_; }
  TempDir& dir() { return dir_; }

  // Registers a local folder (or a source URL when `source_url` is set) as a
  // video dataset of `input_type` and imports it; returns the dataset id.
  // Both jobs must succeed.
  std::string register_and_import(const std::string& input_type, const std::string& folder,
                                  const std::string& source_url = {});

  // The dataset's video items by their first frame's cloud path without
  // its first component (the dataset id).
  std::map<std::string, Json> video_items(const std::string& dataset_id) const;

  // Everything both jobs wrote to their standard error.
  const std::string& job_logs() const { return logs_; }

 private:
  ProcessResult run_job(std::vector<std::string> arguments);

  LocalPlatformFixture platform_;
  TempDir dir_;
  std::string logs_;
};

}  // namespace orvane_data_processing::testing
