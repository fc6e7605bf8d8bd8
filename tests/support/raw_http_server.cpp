/*
 * Serves loopback TCP connections with one thread per connection, each running the test's script
 * once per request read. The accepting thread alone owns the worker list and joins workers that
 * have finished. The shared stopping_ flag is checked at least every kPollMillis in every wait,
 * which lets the destructor end all threads. open_sockets_, guarded by mutex_, lets it shut down
 * connections a worker is blocked on.
 */
#include "support/raw_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace orvane_data_processing::testing {
namespace {

// Longest wait, in milliseconds, before any loop looks at stopping_ again.
constexpr int kPollMillis = 20;

// Content-Length of a request head, 0 when absent.
std::size_t content_length(const std::string& head) {
  // Header names are case-insensitive, so the search runs on a lowercased copy. Matching after
  // "\r\n" skips the request line, and 17 is the length of the matched text, which leaves strtoull
  // at the value: leading spaces are skipped and it reads digits up to the first non-digit.
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return static_cast<std::size_t>(std::strtoull(lower.c_str() + at + 17, nullptr, 10));
}

}  // namespace

std::string RawConnection::target() const {
  // Example: "GET /folded?x=1 HTTP/1.1" has spaces at 3 and 15, which gives the 11 characters
  // "/folded?x=1".
  const std::size_t start = request_.find(' ');
  if (start == std::string::npos) return {};
  const std::size_t end = request_.find(' ', start + 1);
  return request_.substr(start + 1, end == std::string::npos ? end : end - start - 1);
}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stopping_) return false;
    const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool RawConnection::pause(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    if (stopping_) return false;
    // Sleeps in slices of at most kPollMillis, so a stop is seen within one slice.
    std::this_thread::sleep_for(std::min(span, std::chrono::milliseconds(kPollMillis)));
  }
  return !stopping_;
}

bool RawConnection::receive_more() {
  char chunk[4096];
  while (!stopping_) {
    pollfd ready{socket_, POLLIN, 0};
    // A timeout or a poll error just loops back to the stopping_ check. recv returning 0 means the
    // client closed the connection.
    if (::poll(&ready, 1, kPollMillis) <= 0) continue;
    const ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffered_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
  return false;
}

bool RawConnection::read_request() {
  std::size_t head_end = std::string::npos;
  while ((head_end = buffered_.find("\r\n\r\n")) == std::string::npos) {
    if (!receive_more()) return false;
  }
  // Bytes past the head stay in buffered_, so a pipelined next request is kept. Body bytes are
  // counted off and thrown away.
  request_ = buffered_.substr(0, head_end + 4);
  buffered_.erase(0, head_end + 4);
  std::size_t body = content_length(request_);
  while (body > 0) {
    if (buffered_.empty() && !receive_more()) return false;
    const std::size_t used = std::min(body, buffered_.size());
    buffered_.erase(0, used);
    body -= used;
  }
  return true;
}

RawHttpServer::RawHttpServer(Script script) : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    throw std::runtime_error("could not listen on a loopback port");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

RawHttpServer::~RawHttpServer() {
  // Order matters. The acceptor is joined first so no worker is added afterwards. Open sockets are
  // then shut down to wake workers blocked in recv or send, and only then are the workers joined.
  stopping_ = true;
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (const int socket : open_sockets_) ::shutdown(socket, SHUT_RDWR);
  }
  for (auto& worker : workers_) worker.thread.join();
  ::close(listener_);
}

std::string RawHttpServer::url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

void RawHttpServer::accept_loop() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    join_finished_workers();  // a long run (a fuzzer's) must not pile up threads
    if (::poll(&ready, 1, kPollMillis) <= 0) continue;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    ++connections_;
    // Workers remove their own sockets from open_sockets_ concurrently, hence the lock here.
    std::lock_guard lock(mutex_);
    open_sockets_.push_back(socket);
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, socket, done] {
                          serve(socket);
                          *done = true;
                        }),
                        done});
  }
}

void RawHttpServer::join_finished_workers() {
  for (auto worker = workers_.begin(); worker != workers_.end();) {
    if (*worker->done) {
      worker->thread.join();
      worker = workers_.erase(worker);
    } else {
      ++worker;
    }
  }
}

void RawHttpServer::serve(int socket) {
  RawConnection connection(socket, stopping_);
  // Keeps answering on this connection until the client closes it, the server stops, or the script
  // returns false.
  while (connection.read_request() && script_(connection)) {
  }
  ::shutdown(socket, SHUT_RDWR);
  std::lock_guard lock(mutex_);
  // Closed here, under the lock, so the destructor never shuts down a
  // number that the system has already handed to another file.
  open_sockets_.erase(std::find(open_sockets_.begin(), open_sockets_.end(), socket));
  ::close(socket);
}

}  // namespace orvane_data_processing::testing
