#pragma once
// Logging goes through spdlog's default logger, which stands for the host's
// root logger: no module configures it. Messages are printf-style.

#include <fmt/printf.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/json.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing {

namespace detail {

// One argument of a log call, in a form that both "%s" and the numeric
// conversions can use: "%s" takes any value, as people expect of these
// messages (a count or a float under "%s" prints as text).
using LogArg = std::variant<std::int64_t, std::uint64_t, double, bool, std::string>;

template <typename T>
LogArg to_log_arg(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<std::int64_t>(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return static_cast<std::int64_t>(value);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<std::uint64_t>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_same_v<T, Json>) {
    return to_text(value);
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    return value.string();
  } else {
    return fmt::format("{}", value);
  }
}

// printf-style formatting over converted arguments; a format that does not
// fit its arguments gives the bare format text.
std::string format_printf(std::string_view format, std::span<const LogArg> args);

}  // namespace detail

// The message text: printf-style formatting when arguments are given, the
// text as it is without them (a literal "%" must not break a log line). A
// format that does not fit its arguments logs the bare format text rather
// than failing the caller.
template <typename... Args>
std::string format_log_message(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return std::string(format);
  } else {
    const std::array<detail::LogArg, sizeof...(Args)> converted{detail::to_log_arg(args)...};
    return detail::format_printf(format, converted);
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
