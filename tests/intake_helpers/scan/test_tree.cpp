#include "test_tree.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace scan_tests {
namespace {

// Every test runs with debug logging on (into a null sink), so each log
// line's format is exercised, not only in the tests that read the lines.
class DebugLogging : public testing::Environment {
 public:
  void SetUp() override {
    auto logger = std::make_shared<spdlog::logger>("scan-test-null",
                                                   std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::debug);
    spdlog::set_default_logger(logger);
  }
};

// gtest takes ownership of the environment.
testing::Environment* const debug_logging =
    testing::AddGlobalTestEnvironment(new DebugLogging);  // NOLINT

}  // namespace

TestTree::TestTree() {
  std::string pattern = (fs::temp_directory_path() / "scan-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TestTree::~TestTree() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string TestTree::path(const std::string& relative) const {
  return root_ + "/" + relative;
}

std::string TestTree::file(const std::string& relative, std::int64_t size) {
  const std::string full = path(relative);
  fs::create_directories(fs::path(full).parent_path());
  { std::ofstream create(full, std::ios::binary); }
  fs::resize_file(full, static_cast<std::uintmax_t>(size));
  return full;
}

std::string TestTree::folder(const std::string& relative) {
  const std::string full = path(relative);
  fs::create_directories(full);
  return full;
}

std::string TestTree::symlink(const std::string& relative, const std::string& target) {
  const std::string full = path(relative);
  fs::create_directories(fs::path(full).parent_path());
  fs::create_symlink(target, full);
  return full;
}

LogCapture::LogCapture() : previous_(spdlog::default_logger()) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096);
  sink->set_pattern("%l %v");
  sink_ = sink;
  auto logger = std::make_shared<spdlog::logger>("scan-test", sink_);
  logger->set_level(spdlog::level::debug);
  spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture() {
  spdlog::set_default_logger(previous_);
}

std::vector<std::string> LogCapture::lines() const {
  return std::static_pointer_cast<spdlog::sinks::ringbuffer_sink_mt>(sink_)->last_formatted();
}

bool LogCapture::contains(const std::string& line) const {
  const std::vector<std::string> all = lines();
  return std::find_if(all.begin(), all.end(), [&](const std::string& logged) {
           return logged.find(line) != std::string::npos;
         }) != all.end();
}

}  // namespace scan_tests
