#include "core/logging.hpp"

#include <cctype>

namespace orvane_data_processing {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::size_t pos, std::string_view prefix) {
  if (text.size() - pos < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[pos + i])) != prefix[i]) return false;
  }
  return true;
}

bool ends_url(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'';
}

}  // namespace

std::string redact_url(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  const std::size_t query = url.find_first_of("?#");
  if (scheme_end == std::string_view::npos ||
      (query != std::string_view::npos && query < scheme_end)) {
    return std::string(url.substr(0, query));
  }
  const std::size_t authority_start = scheme_end + 3;
  std::size_t authority_end = url.find_first_of("/?#", authority_start);
  if (authority_end == std::string_view::npos) authority_end = url.size();
  std::string_view authority = url.substr(authority_start, authority_end - authority_start);
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string out(url.substr(0, authority_start));
  out.append(authority);
  const std::string_view rest = url.substr(authority_end);
  out.append(rest.substr(0, rest.find_first_of("?#")));
  return out;
}

std::string redact_urls_in_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (starts_with_ignoring_case(text, pos, "http://") ||
        starts_with_ignoring_case(text, pos, "https://")) {
      std::size_t end = pos;
      while (end < text.size() && !ends_url(text[end])) ++end;
      out += redact_url(text.substr(pos, end - pos));
      pos = end;
    } else {
      out += text[pos++];
    }
  }
  return out;
}

}  // namespace orvane_data_processing
