#pragma once
// A throwaway folder for one test, with files of any size made sparse (so a
// 2 GiB partition costs no disk), and a capture of the log lines a call
// writes.

#include <spdlog/spdlog.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace scan_tests {

inline constexpr std::int64_t kMiB = 1048576;
inline constexpr std::int64_t kGiB = 1024 * kMiB;

class TestTree {
 public:
  TestTree();
  ~TestTree();
  TestTree(const TestTree&) = delete;
  TestTree& operator=(const TestTree&) = delete;

  const std::string& root() const { return root_; }
  // root()/relative
  std::string path(const std::string& relative) const;
  // Creates the file (and its folders) with `size` bytes; returns its path.
  std::string file(const std::string& relative, std::int64_t size = 1);
  std::string folder(const std::string& relative);
  std::string symlink(const std::string& relative, const std::string& target);

 private:
  std::string root_;
};

// Routes the default logger into memory at debug level while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(const std::string& line) const;

 private:
  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<spdlog::sinks::sink> sink_;
};

}  // namespace scan_tests
