#pragma once
// A temporary folder for one test, removed with everything in it at the end,
// and small file helpers for fixtures.

#include <string>
#include <string_view>

namespace orvane_data_processing::testing {

class TempDir {
 public:
  TempDir();   // a fresh folder under the system's temp folder
  ~TempDir();  // removes it recursively (errors ignored)
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const noexcept { return path_; }
  // path() joined with a relative path (no checks: test code only).
  std::string file(std::string_view relative) const;

 private:
  std::string path_;
};

// Makes `folder` the process's current folder while alive; the previous one
// comes back at the end (tests of code that works relative to its folder).
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder);
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::string previous_;
};

// Writes `bytes` to `path`, creating the parent folders.
void write_file(const std::string& path, std::string_view bytes);
// The whole file; throws FileNotFoundError when absent.
std::string read_file(const std::string& path);

}  // namespace orvane_data_processing::testing
