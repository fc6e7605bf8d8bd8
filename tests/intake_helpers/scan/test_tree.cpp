#include "test_tree.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>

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

std::string TestTree::file(const std::string& relative, std::int64_t size) {
  const std::string full = path(relative);
  orvane_data_processing::testing::write_file(full, "");
  fs::resize_file(full, static_cast<std::uintmax_t>(size));
  return full;
}

std::string TestTree::symlink(const std::string& relative, const std::string& target) {
  const std::string full = path(relative);
  fs::create_directories(fs::path(full).parent_path());
  fs::create_symlink(target, full);
  return full;
}

std::vector<std::string> files_of(const orvane_data_processing::Json& record) {
  return record.at("files").get<std::vector<std::string>>();
}

std::vector<std::vector<std::string>> video_files_of(const orvane_data_processing::Json& record) {
  return record.at("files").get<std::vector<std::vector<std::string>>>();
}

}  // namespace scan_tests
