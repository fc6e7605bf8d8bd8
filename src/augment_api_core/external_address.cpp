/*
 * Asks an external service for this host's public address. The URL must be https, or plain http to
 * a loopback host, and the GET follows no redirect and has a 1024-byte body limit. The body must
 * be UTF-8 that, once trimmed, is an IPv4 or IPv6 literal. get_external_ip logs any exception on
 * that path and returns "localhost" instead. url_host and is_loopback_host serve the scheme check
 * and are also offered on their own.
 */
#include "augment_api_core/external_address.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/logging.hpp"
#include "core/utf8.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_api_core {
namespace {

constexpr std::size_t kMaxAnswerBytes = 1024;

// ASCII bytes step by one; other lead bytes go to decode_utf8, whose zero length marks a bad
// sequence.
bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    unsigned code = 0;
    const std::size_t length = core_detail::decode_utf8(p, end, code);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

bool is_ip_address(const std::string& text) {
  // Sixteen bytes hold an IPv6 address, the larger of the two forms.
  unsigned char buffer[16];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

void require_allowed_lookup(const std::string& url) {
  if (url.starts_with("https://")) return;
  if (url.starts_with("http://") && is_loopback_host(url_host(url))) return;
  throw ValueError("the external-address service must be https (or http on loopback): " +
                   redact_url(url));
}

std::string lookup(const std::string& url, std::chrono::milliseconds timeout) {
  require_allowed_lookup(url);
  HttpOptions options;
  // e.g. a 3 s timeout also bounds the connect at 3 s, while a 60 s one bounds it at 10 s.
  options.connect_timeout = std::min<std::chrono::milliseconds>(timeout, std::chrono::seconds(10));
  options.total_timeout = timeout;
  // With no redirects, the scheme check on `url` covers the only request made.
  options.follow_redirects = false;
  options.max_body_bytes = kMaxAnswerBytes;
  const HttpResponse response = http_get(url, options);
  if (!response.ok()) throw HttpError(response.status, "HTTP " + std::to_string(response.status));
  if (!is_valid_utf8(response.body)) throw ValueError("the answer is not valid UTF-8");
  std::string address(trimmed(response.body));
  if (!is_ip_address(address)) {
    throw ValueError("the answer is not an IP address: " +
                     escape_unprintable(address.substr(0, 64)));
  }
  return address;
}

}  // namespace

std::string get_external_ip(const std::string& lookup_url, std::chrono::milliseconds timeout) {
  try {
    return lookup(lookup_url, timeout);
  } catch (const std::exception& error) {
    log_warning("Failed to get external IP: %s, using localhost",
                redact_urls_in_text(error.what()));
    return "localhost";
  }
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr address{};
  const std::string text(host);
  return inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::string url_host(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (rest.starts_with("[")) {
    const auto close = rest.find(']');
    return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

}  // namespace orvane_data_processing::augment_api_core
