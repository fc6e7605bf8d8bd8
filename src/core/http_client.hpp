#pragma once
// HTTP over libcurl: GET into memory (size-capped) or streamed to a file,
// PUT of a file or of bytes, generic requests for the backend client. Only
// http and https are spoken, redirects included. Each transfer runs on a
// fresh curl handle; the handles of one thread share a connection cache, so
// connections are kept alive between calls.
//
// Time-outs bound stalls, not work: a transfer fails (transiently) when it
// cannot connect within `connect_timeout`, or when it moves fewer than
// `min_bytes_per_second` for `stall_timeout` on end, waiting for an answer
// included. A transfer that keeps flowing is never cut unless the caller
// sets `total_timeout`.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace orvane_data_processing {

struct HttpOptions {
  // Name look-up, TCP and TLS handshakes.
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  // The minimum-speed rule. libcurl measures it in whole seconds, so the
  // time-out is rounded up to one.
  std::chrono::milliseconds stall_timeout{std::chrono::seconds(30)};
  std::size_t min_bytes_per_second = 1;
  // A cap on the whole transfer; zero (the default) sets none.
  std::chrono::milliseconds total_timeout{0};
  std::size_t max_body_bytes = 512u * 1024u * 1024u;  // answers held in memory
  // With true, an in-memory answer longer than max_body_bytes keeps its first
  // max_body_bytes and the transfer stops there (HttpResponse::truncated),
  // instead of failing: enough to read a file's header.
  bool truncate_body = false;
  // Downloads to a file: a body longer than this fails the download with
  // IoError (nothing is left under the destination); 0 sets no cap.
  std::uint64_t max_file_bytes = 0;
  bool follow_redirects = true;  // at most 10, http(s) only
  // Asks for gzip or deflate (Accept-Encoding) and hands back the decoded
  // body; caps and file sizes count decoded bytes. A body that does not
  // decode fails the transfer.
  bool decode_content = false;
  // Downloads to a file: any final status but 200 (206 and 204 included)
  // fails with HttpError carrying it; the body of such an answer is not
  // written.
  bool accept_only_status_200 = false;
};

using HttpHeaders = std::map<std::string, std::string>;

struct HttpResponse {
  long status = 0;
  std::string body;
  HttpHeaders headers;     // names in lower case
  bool truncated = false;  // the body was cut (HttpOptions::truncate_body)
  bool ok() const noexcept { return status >= 200 && status < 300; }
};

// Any request with an optional body; returns the answer whatever its status.
// Throws HttpError(0, ...) on transport failures and refused URLs or schemes.
// Characters that a URL may not hold (blanks, controls, non-ASCII, quotes,
// braces ...) are percent-encoded once before the transfer; existing
// escapes are kept.
HttpResponse http_request(std::string_view method, const std::string& url,
                          const std::string& body = {}, const HttpHeaders& headers = {},
                          const HttpOptions& options = {});

HttpResponse http_get(const std::string& url, const HttpOptions& options = {});

// Streams the body to `destination` in 8192-byte chunks through a temporary
// file in the same folder, renamed into place on success and removed on any
// failure. Throws HttpError on transport failure or a non-2xx status (any
// status but 200 with HttpOptions::accept_only_status_200).
void http_download(const std::string& url, const std::string& destination,
                   const HttpOptions& options = {});

// PUT of a local file (streamed) or of bytes; returns the answer. The body
// is sent again from its start when a redirect asks for it (307, 308).
HttpResponse http_put_file(const std::string& url, const std::string& path,
                           const HttpHeaders& headers = {}, const HttpOptions& options = {});
HttpResponse http_put_bytes(const std::string& url, std::string_view bytes,
                            const HttpHeaders& headers = {}, const HttpOptions& options = {});

// Percent-encodes one query value or path segment (RFC 3986 unreserved kept).
std::string url_encode(std::string_view text);

// A whole URL with every character that a URL may not hold percent-encoded;
// reserved characters and valid escapes are kept, so encoding twice changes
// nothing. A "%" that starts no escape is encoded as "%25".
std::string encode_url_characters(std::string_view url);

// Path part of a URL, as a standard URL parser splits it off (no scheme,
// host, query or fragment). Throws ValueError for text that is not a URL.
std::string url_path(std::string_view url);

}  // namespace orvane_data_processing
