/*
 * For the capture's lifetime, spdlog's default logger is swapped for one that writes into an
 * in-memory sink of level and message pairs. Every query goes through entries(), which copies the
 * list under the sink's mutex. Each query therefore works on one consistent snapshot while other
 * threads go on logging.
 */
#include "support/log_capture.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace odp = orvane_data_processing;

namespace orvane_data_processing::testing {

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogLine> snapshot() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void reset() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 protected:
  // base_sink calls this with its mutex_ already held, so the push takes no lock itself. snapshot
  // and reset lock that same mutex.
  void sink_it_(const spdlog::details::log_msg& message) override {
    lines_.push_back(
        LogLine{message.level, std::string(message.payload.data(), message.payload.size())});
  }
  void flush_() override {}

 private:
  std::vector<LogLine> lines_;  // guarded by base_sink's mutex_
};

// The previous logger and its level are read here, before the constructor body replaces the
// default logger.
LogCapture::LogCapture()
    : sink_(std::make_shared<Sink>()),
      previous_(spdlog::default_logger()),
      previous_level_(spdlog::default_logger()->level()) {
  auto logger = std::make_shared<spdlog::logger>("capture", sink_);
  // Debug and above are kept; trace messages are dropped.
  logger->set_level(spdlog::level::debug);
  spdlog::set_default_logger(std::move(logger));
}

LogCapture::~LogCapture() {
  spdlog::set_default_logger(previous_);
  // The saved level goes back onto the previous logger after that logger is made the default
  // again.
  previous_->set_level(previous_level_);
}

std::vector<LogLine> LogCapture::entries() const {
  return sink_->snapshot();
}

std::vector<std::string> LogCapture::lines() const {
  std::vector<std::string> lines;
  for (const auto& entry : entries()) {
    const auto name = spdlog::level::to_string_view(entry.level);
    lines.push_back(std::string(name.data(), name.size()) + ": " + entry.message);
  }
  return lines;
}

std::vector<std::string> LogCapture::messages(spdlog::level::level_enum level) const {
  std::vector<std::string> found;
  for (const auto& entry : entries()) {
    if (entry.level == level) found.push_back(entry.message);
  }
  return found;
}

bool LogCapture::contains(std::string_view fragment) const {
  for (const auto& entry : entries()) {
    if (entry.message.find(fragment) != std::string::npos) return true;
  }
  return false;
}

bool LogCapture::contains(spdlog::level::level_enum level, std::string_view fragment) const {
  return count(level, fragment) > 0;
}

std::size_t LogCapture::count(spdlog::level::level_enum level, std::string_view fragment) const {
  std::size_t found = 0;
  for (const auto& entry : entries()) {
    if (entry.level == level && entry.message.find(fragment) != std::string::npos) ++found;
  }
  return found;
}

void LogCapture::clear() {
  sink_->reset();
}

}  // namespace orvane_data_processing::testing
