#pragma once
// A throwaway dataset folder for one test, with files of any size made
// sparse (so a 2 GiB partition costs no disk) and symbolic links.

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace scan_tests {

inline constexpr std::int64_t kMiB = 1048576;
inline constexpr std::int64_t kGiB = 1024 * kMiB;

using LogCapture = orvane_data_processing::testing::LogCapture;

// The "files" of a partition record: a flat list of paths, or one list of
// frame paths per video for the layouts stored as frames.
std::vector<std::string> files_of(const orvane_data_processing::Json& record);
std::vector<std::vector<std::string>> video_files_of(const orvane_data_processing::Json& record);

class TestTree {
 public:
  const std::string& root() const { return dir_.path(); }
  // root()/relative
  std::string path(const std::string& relative) const { return dir_.file(relative); }
  // Creates the file (and its folders) with `size` bytes; returns its path.
  std::string file(const std::string& relative, std::int64_t size = 1);
  // Creates a symbolic link (and its folders) to `target`; returns its path.
  std::string symlink(const std::string& relative, const std::string& target);

 private:
  orvane_data_processing::testing::TempDir dir_;
};

}  // namespace scan_tests
