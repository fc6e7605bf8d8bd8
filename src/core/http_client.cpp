/*
 * Performs HTTP and HTTPS exchanges through libcurl. Each request gets a fresh handle that shares
 * its thread's connection and name cache, and Transfer configures it. The answer is either
 * collected in memory by MemoryExchange (for http_request and uploads) or streamed by
 * http_download into a temporary file that is renamed into place. Body callbacks enforce size caps
 * by aborting the transfer and set flags, so callers can tell a cap or a refused status from a
 * network failure. Failures become an HttpError with a redacted URL and a retry hint taken from
 * the libcurl code. The closing helpers encode text, escape whole URLs and extract a URL's path.
 */
#include "core/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing {

namespace {

// Receive buffer size requested from libcurl for downloads.
constexpr long kChunkBytes = 8192;
// A longer redirect chain ends in CURLE_TOO_MANY_REDIRECTS, which retry_for marks as never worth
// retrying.
constexpr long kMaxRedirects = 10;

void ensure_curl_initialised() {
  // Never cleaned up: worker threads may still hold handles at exit.
  static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; }();
  // The initialisation result is computed once per process by the static's initialiser. After a
  // failure, every later call throws again without retrying it.
  if (!initialised) throw HttpError(0, "could not initialise the HTTP library");
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// The connection cache and name look-ups of one thread, shared by every
// transfer it makes. Each transfer still gets a handle of its own: a reused
// libcurl 7.88 handle keeps a pointer to the last header of its previous
// answer and frees it twice when the next answer opens with a folded line.
class ThreadConnections {
 public:
  ThreadConnections() {
    ensure_curl_initialised();
    share_ = curl_share_init();
    if (share_ == nullptr) throw HttpError(0, "could not create an HTTP connection cache");
    // Used by this thread only, so no lock callbacks are needed.
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  ~ThreadConnections() { curl_share_cleanup(share_); }
  ThreadConnections(const ThreadConnections&) = delete;
  ThreadConnections& operator=(const ThreadConnections&) = delete;

  // The thread_local cache is built on a thread's first request and destroyed when the thread
  // exits. Every handle made on that thread points at it, and the cache has no lock callbacks, so
  // a handle belongs to the thread that made it.
  static EasyHandle new_handle() {
    thread_local ThreadConnections connections;
    EasyHandle handle(curl_easy_init());
    if (!handle) throw HttpError(0, "could not create an HTTP handle");
    curl_easy_setopt(handle.get(), CURLOPT_SHARE, connections.share_);
    return handle;
  }

 private:
  CURLSH* share_ = nullptr;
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

// CR, LF and NUL would break a header line apart. The explicit length 3 keeps the NUL inside the
// set.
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
    // Status 0 with Retry::never marks this as a local refusal that repeating cannot change.
    throw HttpError(0, "unsupported URL scheme (only http and https): " + redact_url(url),
                    HttpError::Retry::never);
  }
}

// Refuses a URL whose scheme is not http or https; returns it redacted.
std::string checked_url_for_display(const std::string& url) {
  require_http_scheme(url);
  return redact_url(url);
}

// Strips only spaces and tabs at the front but any whitespace at the end. The end case also drops
// the CRLF that closes each header line libcurl passes in.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// The headers of the final answer, names in lower case.
struct HeaderCollector {
  HttpHeaders* headers;
  std::string last_name;  // the header a folded continuation line extends
};

// libcurl calls this once per header line, CRLF included. Returning the full byte count keeps the
// transfer going; any other value would abort it.
size_t collect_header(char* data, size_t size, size_t count, void* user) {
  auto& collector = *static_cast<HeaderCollector*>(user);
  HttpHeaders& headers = *collector.headers;
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    headers.clear();  // a new answer after a redirect or an interim reply
    collector.last_name.clear();
    return size * count;
  }
  // A line opening with a blank continues the previous header. Its trimmed text is appended after
  // one space, so 'X-A: one' followed by '  two' gives 'one two'. If the continued header is not
  // in the map, the line is dropped.
  if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    const auto previous = headers.find(collector.last_name);
    const std::string_view more = trim_blanks(line);
    if (previous != headers.end() && !more.empty()) {
      previous->second += ' ';
      previous->second.append(more);
    }
    return size * count;
  }
  const std::size_t colon = line.find(':');
  // Lines without a colon, such as the blank line that ends a header block, are skipped.
  if (colon == std::string_view::npos) return size * count;
  const std::string_view value = trim_blanks(line.substr(colon + 1));
  // A repeated header keeps all its values, comma-separated.
  auto [entry, added] = headers.try_emplace(lower(line.substr(0, colon)), value);
  // For example, two 'Set-Cookie' lines with values a and b are stored under 'set-cookie' as 'a,
  // b'.
  if (!added) {
    entry->second += ", ";
    entry->second.append(value);
  }
  // Saved for any folded lines that follow. entry->first is the lower-cased name, so it matches
  // the map key.
  collector.last_name = entry->first;
  return size * count;
}

struct MemoryBody {
  std::string* body;
  // The most bytes kept. With truncate set, the part that fits is kept instead of failing the
  // exchange.
  std::size_t limit;
  bool truncate = false;
  bool overflowed = false;
};

size_t collect_body(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<MemoryBody*>(user);
  const std::size_t bytes = size * count;
  // Compares against the remaining room rather than adding to the size. The body never exceeds the
  // limit, because only chunks that fit are appended. For example, with limit 10, 8 bytes held and
  // 5 arriving: 5 > 2, so with truncate set 2 bytes are kept and the transfer stops.
  if (bytes > sink.limit - sink.body->size()) {
    if (sink.truncate) sink.body->append(data, sink.limit - sink.body->size());
    sink.overflowed = true;
    return 0;  // aborts the transfer
  }
  sink.body->append(data, bytes);
  return bytes;
}

struct FileSink {
  std::FILE* file;
  std::uint64_t limit;        // 0: none
  CURL* status_of = nullptr;  // set: the body is written only after a 200
  // Bytes accepted so far, checked against the limit before each write.
  std::uint64_t written = 0;
  bool overflowed = false;
  bool refused_status = false;
};

size_t write_file(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<FileSink*>(user);
  const std::size_t bytes = size * count;
  if (sink.status_of != nullptr) {
    // The body of a redirect never reaches this callback, so the first call
    // sees the final status; an answer the caller refuses stops here.
    long status = 0;
    curl_easy_getinfo(sink.status_of, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
      sink.refused_status = true;
      return 0;  // aborts the transfer
    }
    // Cleared after a 200 is seen, so the status is read only on the first call.
    sink.status_of = nullptr;
  }
  // For example, with limit 100, 96 bytes written and 8 arriving: 104 > 100, so the transfer stops
  // and nothing more is written.
  if (sink.limit != 0 && sink.written + bytes > sink.limit) {
    sink.overflowed = true;
    return 0;  // aborts the transfer
  }
  sink.written += bytes;
  // A short fwrite returns fewer bytes than libcurl passed in, which libcurl reports as
  // CURLE_WRITE_ERROR. http_download then treats that as a local write failure.
  return std::fwrite(data, 1, bytes, sink.file);
}

size_t read_file(char* buffer, size_t size, size_t count, void* user) {
  auto* file = static_cast<std::FILE*>(user);
  const std::size_t read = std::fread(buffer, 1, size * count, file);
  // A zero read means end of file unless the stream's error flag is set. In that case the upload
  // is aborted instead of being sent short.
  if (read == 0 && std::ferror(file)) return CURL_READFUNC_ABORT;
  return read;
}

// A redirect that keeps the method (307, 308) sends the body again.
int seek_file(void* user, curl_off_t offset, int origin) {
  return fseeko(static_cast<std::FILE*>(user), static_cast<off_t>(offset), origin) == 0
             ? CURL_SEEKFUNC_OK
             : CURL_SEEKFUNC_FAIL;
}

// A view of the caller's bytes, which must stay alive until the upload ends. offset is the next
// byte to send.
struct ByteSource {
  std::string_view bytes;
  std::size_t offset = 0;
};

size_t read_bytes(char* buffer, size_t size, size_t count, void* user) {
  auto& source = *static_cast<ByteSource*>(user);
  // Copies no more than libcurl offers room for. Returning 0 once offset reaches the end marks the
  // end of the body.
  const std::size_t n = std::min(size * count, source.bytes.size() - source.offset);
  std::copy_n(source.bytes.data() + source.offset, n, buffer);
  source.offset += n;
  return n;
}

int seek_bytes(void* user, curl_off_t offset, int origin) {
  auto& source = *static_cast<ByteSource*>(user);
  // Only absolute seeks inside the data are honoured. CANTSEEK lets libcurl try to work around the
  // problem, and if it cannot, the rewind fails as CURLE_SEND_FAIL_REWIND.
  if (origin != SEEK_SET || offset < 0 ||
      static_cast<std::uint64_t>(offset) > source.bytes.size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  source.offset = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// Failures that another attempt would only repeat.
HttpError::Retry retry_for(CURLcode code) {
  // These are malformed or unsupported URLs, redirect loops, failed rewinds, local read or write
  // failures, size caps and undecodable content. Every other code, such as a time-out or a refused
  // connection, falls to by_status, where status 0 makes it transient.
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_NOT_BUILT_IN:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_READ_ERROR:
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_BAD_CONTENT_ENCODING:
      return HttpError::Retry::never;
    default:
      return HttpError::Retry::by_status;
  }
}

// libcurl's stall window is counted in whole seconds. 1500 ms becomes 2 s, zero or negative spans
// become 1 s so the stall check is never switched off, and huge spans are capped at the largest
// long.
long whole_seconds_rounded_up(std::chrono::milliseconds span) {
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(span).count();
  return static_cast<long>(std::clamp<long long>(seconds, 1, std::numeric_limits<long>::max()));
}

HeaderList build_headers(const HttpHeaders& headers, bool has_content_type_default) {
  curl_slist* list = nullptr;
  // Owns the list as it grows, so an exception on a later header frees every node appended so far.
  HeaderList owner;
  bool has_content_type = false;
  const auto add = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) throw HttpError(0, "could not build request headers");
    list = next;
    // release() comes first because the returned head is usually the pointer owner already holds.
    // Calling reset on that same pointer would free the list.
    owner.release();
    owner.reset(list);
  };
  for (const auto& [name, value] : headers) {
    // Names must be non-empty and free of ':', and neither the name nor the value may hold CR, LF
    // or NUL.
    if (name.empty() || has_header_breaks(name) || has_header_breaks(value) ||
        name.find(':') != std::string::npos) {
      throw ValueError("invalid HTTP header: " + to_repr(Json(name)));
    }
    if (lower(name) == "content-type") has_content_type = true;
    // 'Name;' is libcurl's form for sending a header with an empty value; 'Name:' alone would
    // remove the header instead.
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  // Uploads start at once instead of waiting for "100 Continue".
  add("Expect:");
  // Bodies carry no made-up form type unless the caller names one.
  if (!has_content_type && has_content_type_default) add("Content-Type:");
  return owner;
}

// Accepts only upper-case ASCII letters, such as 'GET' or 'PATCH'. 'get' and 'GET ' are refused,
// keeping other text out of the request line.
void validate_method(std::string_view method) {
  if (method.empty() ||
      !std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    throw ValueError("invalid HTTP method: " + to_repr(Json(std::string(method))));
  }
}

// One transfer on a fresh handle: URL, protocols, time-outs, redirects and
// header collection set; perform() turns the outcome into a status or an
// HttpError. Callers add the body's source and sink.
class Transfer {
 public:
  // shown_url_ is initialised before the handle, so an unsupported scheme throws before any
  // libcurl handle is created. libcurl is given the escaped form of the URL.
  Transfer(std::string_view method, const std::string& url, const HttpOptions& options)
      : method_(method),
        shown_url_(checked_url_for_display(url)),
        encoded_url_(encode_url_characters(url)),
        handle_(ThreadConnections::new_handle()),
        collector_{&headers_, {}} {
    CURL* curl = handle_.get();
    curl_easy_setopt(curl, CURLOPT_URL, encoded_url_.c_str());
    // Limiting both the first request and any redirect to http and https keeps a redirect from
    // switching to another protocol.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Stops libcurl from using signals for time-outs, which transfers running on several threads
    // require.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, options.connect_timeout.count())));
    // A transfer slower than min_bytes_per_second (raised to at least 1) for the whole stall
    // window is aborted. With 1 byte/s and a 30 s window, a connection that sends nothing for 30 s
    // ends.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT,
                     static_cast<long>(std::max<std::size_t>(1, options.min_bytes_per_second)));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, whole_seconds_rounded_up(options.stall_timeout));
    // A total time-out of zero or less sets no overall limit, leaving only the connect and stall
    // limits.
    if (options.total_timeout.count() > 0) {
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
    }
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
    if (options.decode_content) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &collector_);
    // On failure libcurl writes a detailed message here, and fail() prefers it to the code's
    // generic text.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer_);
  }

  CURL* curl() const noexcept { return handle_.get(); }
  const std::string& shown_url() const noexcept { return shown_url_; }
  // Moves the headers out, so they are taken once, after run().
  HttpHeaders take_headers() { return std::move(headers_); }

  // The transfer's libcurl outcome; the status when it succeeded.
  CURLcode run() { return curl_easy_perform(handle_.get()); }

  // 0 when no answer arrived, for example after a connection failure.
  long status() const {
    long status = 0;
    curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  [[noreturn]] void fail(CURLcode code) const {
    // Trailing line breaks are dropped so the message stays on one log line, and URLs inside
    // libcurl's text are redacted as well.
    std::string detail = error_buffer_[0] != '\0' ? error_buffer_ : curl_easy_strerror(code);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    throw HttpError(0, method_ + " " + shown_url_ + " failed: " + redact_urls_in_text(detail),
                    retry_for(code));
  }

  // For limits this code enforces itself; these are never retried.
  [[noreturn]] void fail(const std::string& reason) const {
    throw HttpError(0, method_ + " " + shown_url_ + " failed: " + reason, HttpError::Retry::never);
  }

 private:
  std::string method_;
  std::string shown_url_;
  std::string encoded_url_;
  EasyHandle handle_;
  HttpHeaders headers_;
  HeaderCollector collector_;
  // Zero-initialised, so an empty first byte means libcurl left no message.
  char error_buffer_[CURL_ERROR_SIZE] = {};
};

// A transfer whose answer is collected in memory, up to the options' cap.
class MemoryExchange {
 public:
  // The sink holds body_'s address, and libcurl holds the sink's address, so both must stay inside
  // this object while the transfer runs.
  MemoryExchange(std::string_view method, const std::string& url, const HttpOptions& options)
      : transfer_(method, url, options),
        sink_{&body_, options.max_body_bytes, options.truncate_body} {
    curl_easy_setopt(curl(), CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl(), CURLOPT_WRITEDATA, &sink_);
  }

  CURL* curl() const noexcept { return transfer_.curl(); }

  HttpResponse perform() {
    const CURLcode code = transfer_.run();
    // Checked before the libcurl code, because an overflow aborts the transfer with a write error.
    // With truncate set that abort is the expected end, and the kept prefix is returned with
    // truncated = true.
    if (sink_.overflowed && sink_.truncate) return answer(true);
    if (sink_.overflowed) {
      transfer_.fail("answer larger than " + std::to_string(sink_.limit) + " bytes");
    }
    // Without an overflow, any libcurl failure becomes an HttpError. A completed exchange returns
    // whatever status the server sent, 4xx and 5xx included.
    if (code != CURLE_OK) transfer_.fail(code);
    return answer(false);
  }

 private:
  HttpResponse answer(bool truncated) {
    HttpResponse response;
    response.status = transfer_.status();
    // body_ and the headers are moved out, so answer() can run only once per exchange.
    response.body = std::move(body_);
    response.headers = transfer_.take_headers();
    response.truncated = truncated;
    return response;
  }

  Transfer transfer_;
  std::string body_;
  MemoryBody sink_;
};

// Runs an upload whose body comes from `reader`, rewound by `seeker`.
HttpResponse perform_upload(const std::string& url, curl_read_callback reader,
                            curl_seek_callback seeker, void* source, curl_off_t size,
                            const HttpHeaders& headers, const HttpOptions& options) {
  // The given size lets libcurl send a Content-Length. The seek callback rewinds the source when a
  // redirect sends the body again.
  MemoryExchange exchange("PUT", url, options);
  CURL* curl = exchange.curl();
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, reader);
  curl_easy_setopt(curl, CURLOPT_READDATA, source);
  curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, seeker);
  curl_easy_setopt(curl, CURLOPT_SEEKDATA, source);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, size);
  curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 65536L);
  // Passing false means uploads get no empty Content-Type line. The list is kept alive until
  // perform() returns, because libcurl reads it during the transfer.
  const HeaderList header_list = build_headers(headers, false);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
  return exchange.perform();
}

}  // namespace

HttpResponse http_request(std::string_view method, const std::string& url, const std::string& body,
                          const HttpHeaders& headers, const HttpOptions& options) {
  validate_method(method);
  MemoryExchange exchange(method, url, options);
  CURL* curl = exchange.curl();

  const std::string method_text(method);
  // POST, PUT and PATCH always send a body, even an empty one, so a Content-Length of 0 goes out.
  // Other methods send a body only when it is non-empty.
  const bool sends_body = !body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
  if (method == "HEAD") {
    // NOBODY stops libcurl from waiting for a body after the headers of a HEAD answer.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method == "GET" && !sends_body) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    if (sends_body) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      // libcurl does not copy POSTFIELDS, so `body` must outlive perform(); here it is the
      // caller's reference.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    }
    // POSTFIELDS alone makes libcurl send POST. Any other method name, such as PUT or DELETE,
    // replaces it in the request line.
    if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_text.c_str());
  }
  // A request with a body gets an empty Content-Type line unless the caller names one, removing
  // libcurl's default form type.
  const HeaderList header_list = build_headers(headers, sends_body);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());

  return exchange.perform();
}

HttpResponse http_get(const std::string& url, const HttpOptions& options) {
  return http_request("GET", url, {}, {}, options);
}

void http_download(const std::string& url, const std::string& destination,
                   const HttpOptions& options) {
  // Checked before the temporary file is created, so a refused URL leaves nothing on disk.
  require_http_scheme(url);
  std::string folder = path_dirname(destination);
  if (folder.empty()) folder = ".";
  // The temporary file sits beside the destination with a hidden name and a random hex suffix. The
  // final rename therefore stays within one folder, and the destination never holds a partial
  // file. For example, out/a.jpg downloads to out/.a.jpg.part- followed by the suffix.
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

  // The 'x' mode makes fopen fail if the path already exists, so an existing file is never
  // overwritten.
  File file(std::fopen(temp_path.c_str(), "wbx"));
  if (!file) throw IoError("could not create " + temp_path);

  long status = 0;
  {
    // The transfer is scoped so its handle is cleaned up before the file is closed and renamed.
    Transfer transfer("GET", url, options);
    CURL* curl = transfer.curl();
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kChunkBytes);
    FileSink sink{file.get(), options.max_file_bytes,
                  options.accept_only_status_200 ? curl : nullptr};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_file);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (options.max_file_bytes != 0) {
      // Refused at once when the answer announces its length.
      curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(options.max_file_bytes));
    }
    const CURLcode code = transfer.run();
    // Both the sink's own cap and libcurl's check of an announced length end here as the same
    // IoError.
    if (sink.overflowed || code == CURLE_FILESIZE_EXCEEDED) {
      throw IoError("download of " + redact_url(url) + " is larger than " +
                    std::to_string(options.max_file_bytes) + " bytes");
    }
    status = transfer.status();
    // A write error the sink did not cause by refusing a status means fwrite fell short, so the
    // fault is local rather than on the network.
    if (code == CURLE_WRITE_ERROR && !sink.refused_status) {
      throw IoError("could not write " + temp_path + " while downloading " + redact_url(url));
    }
    // A refused status aborts the transfer with a write error. That case skips this throw and
    // reaches the status check below, which reports the HTTP status instead.
    if (code != CURLE_OK && !sink.refused_status) transfer.fail(code);
  }
  const bool accepted =
      options.accept_only_status_200 ? status == 200 : status >= 200 && status < 300;
  if (!accepted) {
    throw HttpError(status, "GET " + redact_url(url) + " returned HTTP " + std::to_string(status));
  }
  // fclose flushes buffered data, so a failure here can still mean lost bytes. release() hands the
  // pointer over so the File does not close it a second time.
  if (std::fclose(file.release()) != 0) throw IoError("could not write " + temp_path);
  std::error_code error;
  // std::filesystem::rename replaces an existing destination file.
  std::filesystem::rename(temp_path, destination, error);
  if (error) throw IoError("could not move download to " + destination + ": " + error.message());
  // Set only after the rename succeeds; every earlier throw removes the temporary file.
  temp.keep = true;
}

HttpResponse http_put_file(const std::string& url, const std::string& path,
                           const HttpHeaders& headers, const HttpOptions& options) {
  require_http_scheme(url);
  File file(std::fopen(path.c_str(), "rb"));
  // Any failure to open the file is reported as not found.
  if (!file) throw FileNotFoundError(path);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) throw IoError("could not read " + path + ": " + error.message());
  return perform_upload(url, read_file, seek_file, file.get(), static_cast<curl_off_t>(size),
                        headers, options);
}

HttpResponse http_put_bytes(const std::string& url, std::string_view bytes,
                            const HttpHeaders& headers, const HttpOptions& options) {
  // The source lives in this frame until perform_upload returns, covering every read and rewind.
  ByteSource source{bytes};
  return perform_upload(url, read_bytes, seek_bytes, &source, static_cast<curl_off_t>(bytes.size()),
                        headers, options);
}

// Percent-encodes every byte except letters, digits and '-', '.', '_', '~'. For example, 'a b/c'
// gives 'a%20b%2Fc', and each byte of a multi-byte UTF-8 character gets its own escape.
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

std::string encode_url_characters(std::string_view url) {
  static constexpr char kHexUpper[] = "0123456789ABCDEF";
  static constexpr std::string_view kKept = "-._~!#$&'()*+,/:;=?@[]";
  const auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  // Escapes are kept only when every "%" starts one; otherwise the text was
  // never encoded and each "%" stands for itself.
  bool escapes_valid = true;
  for (std::size_t i = url.find('%'); i != std::string_view::npos; i = url.find('%', i + 1)) {
    // For example, '50%25' holds a valid escape and is kept as it is. '100%' or '%zz' makes every
    // '%' in the URL become '%25'.
    if (i + 2 >= url.size() || !is_hex(url[i + 1]) || !is_hex(url[i + 2])) {
      escapes_valid = false;
      break;
    }
  }
  std::string out;
  out.reserve(url.size());
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    // The < 0x80 test keeps bytes of multi-byte characters away from isalnum, so they are always
    // escaped.
    if ((c < 0x80 && std::isalnum(c)) || kKept.find(ch) != std::string_view::npos ||
        (ch == '%' && escapes_valid)) {
      out += ch;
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
  // An authority is cut only when '//' follows the scheme, or opens the text when there is no
  // scheme.
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    std::size_t authority_end = rest.find_first_of("/?#");
    if (authority_end == std::string_view::npos) authority_end = rest.size();
    const std::string_view authority = rest.substr(0, authority_end);
    const bool opens = authority.find('[') != std::string_view::npos;
    const bool closes = authority.find(']') != std::string_view::npos;
    // A lone '[' or ']' in the authority is refused; brackets that appear together are not checked
    // further.
    if (opens != closes) throw ValueError("Invalid IPv6 URL");
    rest.remove_prefix(authority_end);
  }
  return std::string(rest.substr(0, rest.find_first_of("?#")));
}

}  // namespace orvane_data_processing
