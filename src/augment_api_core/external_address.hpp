#pragma once
// The address a service announces when it is given none: asked of an
// external-address service that answers a GET with the caller's public IP
// address as text.

#include <chrono>
#include <string>
#include <string_view>

namespace orvane_data_processing::augment_api_core {

inline constexpr const char* kExternalIpUrlSetting = "ORVANE_EXTERNAL_IP_URL";
inline constexpr const char* kDefaultExternalIpUrl = "https://api.ipify.org";

// The trimmed answer when it is an IPv4 or IPv6 address; otherwise (the URL
// neither https nor http on loopback, no answer within `timeout`, an error
// status, a body that is not UTF-8 or not an address) the warning "Failed to
// get external IP: <why>, using localhost" and "localhost".
std::string get_external_ip(const std::string& lookup_url, std::chrono::milliseconds timeout);

// Whether `host` is a loopback name or address ("localhost", 127.0.0.0/8, ::1).
bool is_loopback_host(std::string_view host);

// The host of an http(s) URL (brackets of an IPv6 address dropped), or empty.
std::string url_host(std::string_view url);

}  // namespace orvane_data_processing::augment_api_core
