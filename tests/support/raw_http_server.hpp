#pragma once
// A loopback TCP server whose answers are raw bytes written by a test: for
// answers no ordinary HTTP server would send (folded headers, interim
// replies that never end, stalls, bodies that trickle).

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane_data_processing::testing {

// One accepted connection, as the answering script sees it.
class RawConnection {
 public:
  RawConnection(int socket, const std::atomic<bool>& stopping) noexcept
      : socket_(socket), stopping_(stopping) {}

  // The request head (request line and headers) that the answer is for.
  const std::string& request() const noexcept { return request_; }
  // The request's target, such as "/folded?x=1".
  std::string target() const;

  // False once the client has gone or the server is stopping.
  bool send(std::string_view bytes);
  // Waits, but returns false at once when the server is stopping.
  bool pause(std::chrono::milliseconds span);

  // Reads the next request head (and skips its Content-Length body); false
  // when the client closed the connection.
  bool read_request();

 private:
  // Appends what the client sent next; false once it has gone.
  bool receive_more();

  int socket_;
  const std::atomic<bool>& stopping_;
  std::string request_;
  std::string buffered_;
};

class RawHttpServer {
 public:
  // Called once per request; returns whether the connection stays open for
  // another request.
  using Script = std::function<bool(RawConnection&)>;

  explicit RawHttpServer(Script script);
  ~RawHttpServer();  // closes every connection and joins its threads
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const noexcept { return port_; }
  std::string url(std::string_view target) const;
  // Connections accepted so far.
  int connections() const noexcept { return connections_.load(); }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void accept_loop();
  void serve(int socket);
  void join_finished_workers();

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<int> open_sockets_;
  std::list<Worker> workers_;  // touched by the accepting thread only
  std::thread acceptor_;
};

}  // namespace orvane_data_processing::testing
