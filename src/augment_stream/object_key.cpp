/*
 * Extracts an object key from an upload address. split_url takes a lowercased host and a path out
 * of the text. host_is_under matches the host against the S3 or GCS domain on a label boundary.
 * The trimmed path then either loses its bucket segment (S3) or is kept whole (GCS). An address
 * without a "//" network location never matches either domain.
 */
#include "augment_stream/object_key.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {
namespace {

// `path` is a view into the caller's address, so it must not outlive that string; `host` is an
// owned lowercase copy.
struct UrlParts {
  std::string host;
  std::string_view path;
  bool has_authority = false;
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Splits like a standard URL parser: the network location runs from "//"
// to the next "/", "?" or "#"; the path on to "?" or "#", without the
// ";"-parameters of its last segment.
UrlParts split_url(std::string_view url) {
  UrlParts parts;
  std::string_view rest = url;
  const std::size_t scheme_end = rest.find("://");
  const std::size_t first_slash = rest.find('/');
  if (scheme_end != std::string_view::npos && scheme_end < first_slash) {
    rest.remove_prefix(scheme_end + 1);
  }
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);
    // User information is cut at the last "@". The port is cut at the last ":" only when that
    // colon follows any "]", so "user@[::1]:9000" becomes "[::1]".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      authority.remove_prefix(at + 1);
    }
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
      authority = authority.substr(0, colon);
    }
    parts.host = lower(authority);
    parts.has_authority = true;
  }
  std::string_view path = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
  const std::size_t last_slash = path.rfind('/');
  // Parameters are looked for only from the last slash on, so "/a;b/c;d" becomes "/a;b/c".
  const std::size_t params = path.find(';', last_slash == std::string_view::npos ? 0 : last_slash);
  parts.path = path.substr(0, std::min(params, path.size()));
  return parts;
}

std::string_view trim_slashes(std::string_view path) {
  const std::size_t first = path.find_first_not_of('/');
  // A path that is empty or all slashes trims to an empty view.
  if (first == std::string_view::npos) return {};
  const std::size_t last = path.find_last_not_of('/');
  return path.substr(first, last - first + 1);
}

// Always yields at least one segment: "" gives [""], and "a//b" gives ["a", "", "b"].
std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return segments;
    start = slash + 1;
  }
}

}  // namespace

// The match must start at a label boundary. With domain "example.com", "a.example.com" and
// "example.com" match, but "badexample.com" does not, because the character before the suffix is
// not ".". An empty domain never matches.
bool host_is_under(std::string_view host, std::string_view domain) {
  const std::string name = lower(host);
  const std::string suffix = lower(domain);
  if (suffix.empty() || name.size() < suffix.size()) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  return name.size() == suffix.size() || name[name.size() - suffix.size() - 1] == '.';
}

std::string get_object_key_from_url(std::string_view source_url, const StorageDomains& domains) {
  const UrlParts parts = split_url(source_url);
  if (parts.has_authority && host_is_under(parts.host, domains.s3)) {
    const std::vector<std::string_view> segments = segments_of(trim_slashes(parts.path));
    // "/bucket/a.jpg" splits into two segments and is rejected; the key needs at least two
    // segments after the bucket.
    if (segments.size() < 3) throw ValueError("Invalid AWS URL format");
    std::string key(segments[1]);
    for (std::size_t index = 2; index < segments.size(); ++index) {
      key += "/";
      key += segments[index];
    }
    return key;
  }
  if (parts.has_authority && host_is_under(parts.host, domains.gcs)) {
    return std::string(trim_slashes(parts.path));
  }
  throw ValueError("Unsupported URL format: " + redact_url(source_url));
}

}  // namespace orvane_data_processing::augment_stream
