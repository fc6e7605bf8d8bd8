#include "core/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing {

namespace {

constexpr long kChunkBytes = 8192;
constexpr long kMaxRedirects = 10;

void ensure_curl_initialised() {
  // Never cleaned up: worker threads may still hold handles at exit.
  static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; }();
  if (!initialised) throw HttpError(0, "could not initialise the HTTP library");
}

// One curl handle per thread, reset between uses so its connection cache
// keeps connections alive across calls.
class ThreadHandle {
 public:
  ~ThreadHandle() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
  }
  CURL* acquire() {
    if (in_use_) throw HttpError(0, "HTTP call made from inside another HTTP call");
    if (handle_ == nullptr) {
      ensure_curl_initialised();
      handle_ = curl_easy_init();
      if (handle_ == nullptr) throw HttpError(0, "could not create an HTTP handle");
    }
    in_use_ = true;
    return handle_;
  }
  // Reset at once, so the handle keeps no pointers into the finished call.
  void release() noexcept {
    curl_easy_reset(handle_);
    in_use_ = false;
  }

 private:
  CURL* handle_ = nullptr;
  bool in_use_ = false;
};

class HandleLease {
 public:
  HandleLease() : owner_(thread_handle()), handle_(owner_.acquire()) {}
  ~HandleLease() { owner_.release(); }
  HandleLease(const HandleLease&) = delete;
  HandleLease& operator=(const HandleLease&) = delete;
  CURL* get() const noexcept { return handle_; }

 private:
  static ThreadHandle& thread_handle() {
    thread_local ThreadHandle handle;
    return handle;
  }
  ThreadHandle& owner_;
  CURL* handle_;
};

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool has_header_breaks(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string scheme_of(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return {};
  }
  return lower(std::string_view(url).substr(0, colon));
}

void require_http_scheme(const std::string& url) {
  const std::string scheme = scheme_of(url);
  if (scheme != "http" && scheme != "https") {
    throw HttpError(0, "unsupported URL scheme (only http and https): " + redact_url(url));
  }
}

size_t collect_header(char* data, size_t size, size_t count, void* user) {
  auto& headers = *static_cast<HttpHeaders*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    headers.clear();  // a new answer after a redirect or an interim reply
    return size * count;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) {
    value.remove_suffix(1);
  }
  // A repeated header keeps all its values, comma-separated.
  auto [entry, added] = headers.try_emplace(lower(line.substr(0, colon)), value);
  if (!added) {
    entry->second += ", ";
    entry->second.append(value);
  }
  return size * count;
}

struct MemoryBody {
  std::string* body;
  std::size_t limit;
  bool truncate = false;
  bool overflowed = false;
};

size_t collect_body(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<MemoryBody*>(user);
  const std::size_t bytes = size * count;
  if (sink.body->size() + bytes > sink.limit) {
    if (sink.truncate) sink.body->append(data, sink.limit - sink.body->size());
    sink.overflowed = true;
    return 0;  // aborts the transfer
  }
  sink.body->append(data, bytes);
  return bytes;
}

size_t write_file(char* data, size_t size, size_t count, void* user) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
}

size_t read_file(char* buffer, size_t size, size_t count, void* user) {
  auto* file = static_cast<std::FILE*>(user);
  const std::size_t read = std::fread(buffer, 1, size * count, file);
  if (read == 0 && std::ferror(file)) return CURL_READFUNC_ABORT;
  return read;
}

struct ByteSource {
  std::string_view bytes;
  std::size_t offset = 0;
};

size_t read_bytes(char* buffer, size_t size, size_t count, void* user) {
  auto& source = *static_cast<ByteSource*>(user);
  const std::size_t n = std::min(size * count, source.bytes.size() - source.offset);
  std::copy_n(source.bytes.data() + source.offset, n, buffer);
  source.offset += n;
  return n;
}

// Settings every request shares: URL, protocols, time-outs, redirects.
void set_common(CURL* curl, const std::string& url, const HttpOptions& options,
                HttpHeaders& response_headers, char* error_buffer) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max<long long>(1, options.connect_timeout.count())));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::max<long long>(1, options.timeout.count())));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response_headers);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  error_buffer[0] = '\0';
}

HeaderList build_headers(const HttpHeaders& headers, bool has_content_type_default) {
  curl_slist* list = nullptr;
  HeaderList owner;
  bool has_content_type = false;
  const auto add = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) throw HttpError(0, "could not build request headers");
    list = next;
    owner.release();
    owner.reset(list);
  };
  for (const auto& [name, value] : headers) {
    if (name.empty() || has_header_breaks(name) || has_header_breaks(value) ||
        name.find(':') != std::string::npos) {
      throw ValueError("invalid HTTP header: " + to_repr(Json(name)));
    }
    if (lower(name) == "content-type") has_content_type = true;
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  // Uploads start at once instead of waiting for "100 Continue".
  add("Expect:");
  // Bodies carry no made-up form type unless the caller names one.
  if (!has_content_type && has_content_type_default) add("Content-Type:");
  return owner;
}

std::string describe_failure(std::string_view method, const std::string& url, CURLcode code,
                             const char* error_buffer) {
  std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  return std::string(method) + " " + redact_url(url) + " failed: " + redact_urls_in_text(detail);
}

long response_status(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

void validate_method(std::string_view method) {
  if (method.empty() ||
      !std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    throw ValueError("invalid HTTP method: " + to_repr(Json(std::string(method))));
  }
}

// One request whose answer is collected in memory: leases the thread's
// handle, sets the common options and turns the transfer's outcome into a
// response or an HttpError.
class MemoryExchange {
 public:
  MemoryExchange(const std::string& url, const HttpOptions& options)
      : url_(url),
        options_(options),
        sink_{&response_.body, options.max_body_bytes, options.truncate_body} {
    require_http_scheme(url);
    set_common(curl(), url, options, response_.headers, error_buffer_);
    curl_easy_setopt(curl(), CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl(), CURLOPT_WRITEDATA, &sink_);
  }

  CURL* curl() const noexcept { return lease_.get(); }

  HttpResponse perform(std::string_view method) {
    const CURLcode code = curl_easy_perform(curl());
    if (sink_.overflowed && sink_.truncate) {
      response_.status = response_status(curl());
      response_.truncated = true;
      return std::move(response_);
    }
    if (sink_.overflowed) {
      throw HttpError(0, std::string(method) + " " + redact_url(url_) +
                             " failed: answer larger than " +
                             std::to_string(options_.max_body_bytes) + " bytes");
    }
    if (code != CURLE_OK) throw HttpError(0, describe_failure(method, url_, code, error_buffer_));
    response_.status = response_status(curl());
    return std::move(response_);
  }

 private:
  const std::string& url_;
  const HttpOptions& options_;
  HandleLease lease_;
  HttpResponse response_;
  char error_buffer_[CURL_ERROR_SIZE] = {};
  MemoryBody sink_;
};

// Runs an upload whose body comes from `reader`.
HttpResponse perform_upload(const std::string& url, curl_read_callback reader, void* source,
                            curl_off_t size, const HttpHeaders& headers,
                            const HttpOptions& options) {
  MemoryExchange exchange(url, options);
  CURL* curl = exchange.curl();
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, reader);
  curl_easy_setopt(curl, CURLOPT_READDATA, source);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, size);
  curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 65536L);
  const HeaderList header_list = build_headers(headers, false);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
  return exchange.perform("PUT");
}

}  // namespace

HttpResponse http_request(std::string_view method, const std::string& url, const std::string& body,
                          const HttpHeaders& headers, const HttpOptions& options) {
  validate_method(method);
  MemoryExchange exchange(url, options);
  CURL* curl = exchange.curl();

  const std::string method_text(method);
  const bool sends_body = !body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
  if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method == "GET" && !sends_body) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    if (sends_body) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    }
    if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_text.c_str());
  }
  const HeaderList header_list = build_headers(headers, sends_body);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());

  return exchange.perform(method);
}

HttpResponse http_get(const std::string& url, const HttpOptions& options) {
  return http_request("GET", url, {}, {}, options);
}

void http_download(const std::string& url, const std::string& destination,
                   const HttpOptions& options) {
  require_http_scheme(url);
  std::string folder = path_dirname(destination);
  if (folder.empty()) folder = ".";
  const std::string temp_path =
      path_join({folder, "." + path_basename(destination) + ".part-" + random_hex(12)});

  // Removes the temporary file on every way out but the final rename.
  struct TempFile {
    std::string path;
    bool keep = false;
    ~TempFile() {
      if (!keep) std::remove(path.c_str());
    }
  } temp{temp_path};

  File file(std::fopen(temp_path.c_str(), "wbx"));
  if (!file) throw IoError("could not create " + temp_path);

  long status = 0;
  {
    HandleLease lease;
    CURL* curl = lease.get();
    HttpHeaders headers;
    char error_buffer[CURL_ERROR_SIZE];
    set_common(curl, url, options, headers, error_buffer);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kChunkBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_file);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file.get());
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_WRITE_ERROR) {
      throw IoError("could not write " + temp_path + " while downloading " + redact_url(url));
    }
    if (code != CURLE_OK) throw HttpError(0, describe_failure("GET", url, code, error_buffer));
    status = response_status(curl);
  }
  if (status < 200 || status >= 300) {
    throw HttpError(status, "GET " + redact_url(url) + " returned HTTP " + std::to_string(status));
  }
  if (std::fclose(file.release()) != 0) throw IoError("could not write " + temp_path);
  std::error_code error;
  std::filesystem::rename(temp_path, destination, error);
  if (error) throw IoError("could not move download to " + destination + ": " + error.message());
  temp.keep = true;
}

HttpResponse http_put_file(const std::string& url, const std::string& path,
                           const HttpHeaders& headers, const HttpOptions& options) {
  require_http_scheme(url);
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) throw FileNotFoundError(path);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) throw IoError("could not read " + path + ": " + error.message());
  return perform_upload(url, read_file, file.get(), static_cast<curl_off_t>(size), headers,
                        options);
}

HttpResponse http_put_bytes(const std::string& url, std::string_view bytes,
                            const HttpHeaders& headers, const HttpOptions& options) {
  ByteSource source{bytes};
  return perform_upload(url, read_bytes, &source, static_cast<curl_off_t>(bytes.size()), headers,
                        options);
}

std::string url_encode(std::string_view text) {
  static constexpr char kHexUpper[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHexUpper[c >> 4];
      out += kHexUpper[c & 0x0fu];
    }
  }
  return out;
}

std::string url_path(std::string_view url) {
  std::string_view rest = url;
  // A scheme is letters, digits, "+", "-" or "." before the first ":",
  // starting with a letter.
  const std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos && colon > 0 &&
      std::isalpha(static_cast<unsigned char>(rest[0])) &&
      std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '+' || c == '-' || c == '.';
      })) {
    rest.remove_prefix(colon + 1);
  }
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    std::size_t authority_end = rest.find_first_of("/?#");
    if (authority_end == std::string_view::npos) authority_end = rest.size();
    const std::string_view authority = rest.substr(0, authority_end);
    const bool opens = authority.find('[') != std::string_view::npos;
    const bool closes = authority.find(']') != std::string_view::npos;
    if (opens != closes) throw ValueError("Invalid IPv6 URL");
    rest.remove_prefix(authority_end);
  }
  return std::string(rest.substr(0, rest.find_first_of("?#")));
}

}  // namespace orvane_data_processing
