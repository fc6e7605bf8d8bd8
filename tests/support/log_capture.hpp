#pragma once
// Records what the service logs during a test. While alive, a LogCapture is
// spdlog's default logger (level debug); the previous default logger and
// level come back when it goes out of scope. Thread-safe.
//
//   LogCapture logs;
//   run_something();
//   EXPECT_TRUE(logs.contains(spdlog::level::warn, "No items found"));

#include <spdlog/common.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace orvane_data_processing::testing {

struct LogLine {
  spdlog::level::level_enum level;
  std::string message;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> entries() const;
  // "<level>: <message>" with spdlog's level names ("warning", "error", ...).
  std::vector<std::string> lines() const;
  // Messages of one level, in order.
  std::vector<std::string> messages(spdlog::level::level_enum level) const;

  // Whether some message (of `level`) contains `fragment`.
  bool contains(std::string_view fragment) const;
  bool contains(spdlog::level::level_enum level, std::string_view fragment) const;
  std::size_t count(spdlog::level::level_enum level, std::string_view fragment) const;

  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<spdlog::logger> previous_;
  spdlog::level::level_enum previous_level_;
};

}  // namespace orvane_data_processing::testing
