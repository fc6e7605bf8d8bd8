#pragma once
// An HTTP server over cpp-httplib that binds on the caller's thread and
// serves on another, shared by the local platform, the augmentation services
// and the test stand-ins.
//
//   HttpServer server({.host = "127.0.0.1"});
//   server.route("GET", "/health", [](const httplib::Request&, httplib::Response& res) {...});
//   server.bind();              // a port in use throws here
//   server.start("Name");       // or serve() on a thread of the caller's
//   ...
//   server.stop();              // from any thread, at any moment
//
// Answers that a handler leaves without a body get a JSON {"detail": ...}
// body (404 and 405 included: a path served for other methods is a 405); an
// exception that leaves a handler is a 500 {"detail": "Internal server
// error: <text>"}. Bodies above `max_payload_bytes` are refused with 413.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orvane_data_processing {

struct HttpServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  // Request workers; 0 keeps the library's default.
  std::size_t worker_threads = 0;
  std::size_t max_payload_bytes = 64u * 1024u * 1024u;
  // How long a kept-alive connection may wait for its next request (stop()
  // waits that long for idle ones), and how many requests it may carry (1:
  // one request per connection).
  std::chrono::seconds keep_alive_timeout{1};
  std::size_t keep_alive_max_count = 100;
  // Whether answers left without a body get {"detail": ...} (and a path
  // served for other methods answers 405 instead of 404).
  bool json_error_bodies = true;
};

using HttpHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

class HttpServer {
 public:
  explicit HttpServer(HttpServerOptions options = {});
  ~HttpServer();  // stops serving and joins the thread of start()
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serves `method` ("GET", "POST", "PUT", "PATCH", "DELETE") requests whose
  // path matches the regular expression `pattern`. Before bind() only.
  void route(const std::string& method, const std::string& pattern, HttpHandler handler);

  // Binds the listening socket on the calling thread and returns the port.
  // Error when the address cannot be bound (a port in use) or after stop().
  int bind();

  // Serves on the calling thread until stop(); returns at once when stop()
  // came first. Error when the accepting loop fails. Once per server.
  void serve();

  // serve() on a thread of its own named `thread_name`; its failure is
  // logged. Joined by join() or the destructor.
  void start(const std::string& thread_name);
  void join();

  // Ends serving (requests under way are finished first); from any thread,
  // at any moment, any number of times. A server stopped before it serves
  // never serves and releases its socket.
  void stop() noexcept;

  bool stopped() const noexcept;
  int port() const noexcept;
  const HttpServerOptions& options() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The JSON error body {"detail": <text>} the server and its handlers answer.
std::string error_detail_body(const std::string& detail);

// Names the calling thread (cut to the 15 characters Linux keeps).
void set_current_thread_name(const std::string& name);

}  // namespace orvane_data_processing
