#pragma once
// Logging goes through spdlog's default logger, which stands for the host's
// root logger: no module configures it. Messages are printf-style.

#include <fmt/printf.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <string>
#include <string_view>

namespace orvane_data_processing {

// The message text: printf-style formatting when arguments are given, the
// text as it is without them (a literal "%" must not break a log line). A
// format that does not fit its arguments logs the bare format text rather
// than failing the caller.
template <typename... Args>
std::string format_log_message(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return std::string(format);
  } else {
    try {
      return fmt::sprintf(format, args...);
    } catch (const std::exception&) {
      return std::string(format);
    }
  }
}

template <typename... Args>
void log_debug(std::string_view format, const Args&... args) {
  if (spdlog::should_log(spdlog::level::debug)) spdlog::debug(format_log_message(format, args...));
}
template <typename... Args>
void log_info(std::string_view format, const Args&... args) {
  if (spdlog::should_log(spdlog::level::info)) spdlog::info(format_log_message(format, args...));
}
template <typename... Args>
void log_warning(std::string_view format, const Args&... args) {
  if (spdlog::should_log(spdlog::level::warn)) spdlog::warn(format_log_message(format, args...));
}
template <typename... Args>
void log_error(std::string_view format, const Args&... args) {
  if (spdlog::should_log(spdlog::level::err)) spdlog::error(format_log_message(format, args...));
}

// Drops the query and fragment of a URL (signed URLs carry their secrets
// there) and any user:password part, so the result can be logged.
std::string redact_url(std::string_view url);

// Redacts every http(s) URL found inside a free text (error messages that
// embed URLs).
std::string redact_urls_in_text(std::string_view text);

}  // namespace orvane_data_processing
