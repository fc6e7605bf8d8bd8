/*
 * Wraps the cpp-httplib server in a life cycle of idle, bound, serving and done, kept in Impl
 * under one mutex so that stop() may come at any point from any thread. route() hands each handler
 * to the library and records its method and regex, so the error handler can turn a 404 into a 405.
 * bind() configures the library and opens the socket on the caller's thread. serve() then runs the
 * accept loop, either directly or on the thread of start(). A stop before serving closes the bound
 * socket and makes serve() return at once; a stop during serving waits for the library's loop to
 * run, then ends it.
 */
#include "core/http_server.hpp"

#include <httplib.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing {
namespace {

// Gives the phrase used as the JSON detail; unlisted statuses fall back by class, so 418 reads
// "Bad Request" and 502 "Internal Server Error".
const char* reason_phrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Request Entity Too Large";
    case 414:
      return "URI Too Long";
    case 422:
      return "Unprocessable Entity";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return status < 500 ? "Bad Request" : "Internal Server Error";
  }
}

// Rethrows the captured exception to read its message; anything not derived from std::exception
// reads "unknown error".
std::string exception_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return caught.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

struct HttpServer::Impl {
  // States only move forward: idle until bind(), bound with an open socket, serving inside the
  // library's loop, and done once the loop has returned or an unserved socket was released.
  enum class State { idle, bound, serving, done };

  explicit Impl(HttpServerOptions server_options) : options(std::move(server_options)) {}

  HttpServerOptions options;
  httplib::Server server;
  // Kept beside the library's own table only for served_for_other_method; route() fills it before
  // bind(), so it is only read while serving.
  std::vector<std::pair<std::string, std::regex>> routes;  // method, path pattern
  std::thread thread;

  mutable std::mutex mutex;  // guards the four below
  State state = State::idle;
  bool stop_requested = false;
  int listening_socket = -1;
  int port = 0;
  // Written outside the mutex once the loop returns, so stop() can poll it alongside is_running()
  // without locking.
  std::atomic<bool> loop_returned{false};

  // True when a route for a different method matches the whole path; with only GET /items
  // registered, a DELETE /items answers 405 instead of 404.
  bool served_for_other_method(const httplib::Request& request) const {
    for (const auto& [method, pattern] : routes) {
      if (method != request.method && std::regex_match(request.path, pattern)) return true;
    }
    return false;
  }

  // Called by bind() under the mutex before the port is bound, so the socket-options callback
  // below sees the listening socket that bind() then widens.
  void configure() {
    server.set_keep_alive_timeout(static_cast<time_t>(options.keep_alive_timeout.count()));
    server.set_keep_alive_max_count(options.keep_alive_max_count);
    server.set_payload_max_length(options.max_payload_bytes);
    if (const std::size_t threads = options.worker_threads; threads > 0) {
      // The library's interface: the server owns the queue it is handed.
      server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    }
    // The error handler runs for every status from 400 on, so it fills only
    // the answers a handler left without a body.
    if (options.json_error_bodies) install_error_handler();
    // Every escaping exception becomes a 500 with its text, which is also logged with any URLs in
    // it redacted.
    server.set_exception_handler([](const httplib::Request& request, httplib::Response& response,
                                    std::exception_ptr error) {
      const std::string text = exception_text(error);
      log_error("%s %s failed: %s", request.method, request.path, redact_urls_in_text(text));
      response.status = 500;
      response.set_content(error_detail_body("Internal server error: " + text), "application/json");
    });
    // The library's default options add SO_REUSEPORT, with which a second
    // server binds a port already in use instead of failing; only
    // SO_REUSEADDR is kept. The library listens with a backlog of 5, which a
    // burst of new connections overflows (each one left out stalls for a
    // second); the socket is captured to be given a normal backlog.
    server.set_socket_options([this](socket_t socket) {
      const int yes = 1;
      ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      // Recorded while bind() holds the lock, so bind() can re-listen on this socket with
      // SOMAXCONN right after binding.
      listening_socket = socket;
    });
  }

  void install_error_handler() {
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& request, httplib::Response& response) {
          // A body set by the handler is its own answer and passes through untouched.
          if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
          if (response.status == 404 && served_for_other_method(request)) response.status = 405;
          response.set_content(error_detail_body(reason_phrase(response.status)),
                               "application/json");
          return httplib::Server::HandlerResponse::Handled;
        }));
  }

  // Closes a socket that was bound but never served (the library keeps it
  // open otherwise).
  void release_unserved_socket() {
    // The caller holds the mutex. Only a socket that never reached the loop is closed here,
    // because once serving, the library owns it; either way the state ends as done.
    if (state == State::bound && listening_socket >= 0) ::close(listening_socket);
    listening_socket = -1;
    state = State::done;
  }
};

HttpServer::HttpServer(HttpServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// stop() comes first so the loop ends, then join() waits for the thread of start() to leave
// serve(), and only then is the state read under the lock.
HttpServer::~HttpServer() {
  stop();
  join();
  std::lock_guard lock(impl_->mutex);
  if (impl_->state == Impl::State::bound) impl_->release_unserved_socket();
}

// An unsupported method throws ValueError before anything is recorded, so routes and the library's
// table stay in step.
void HttpServer::route(const std::string& method, const std::string& pattern, HttpHandler handler) {
  httplib::Server& server = impl_->server;
  if (method == "GET") {
    server.Get(pattern, std::move(handler));
  } else if (method == "POST") {
    server.Post(pattern, std::move(handler));
  } else if (method == "PUT") {
    server.Put(pattern, std::move(handler));
  } else if (method == "PATCH") {
    server.Patch(pattern, std::move(handler));
  } else if (method == "DELETE") {
    server.Delete(pattern, std::move(handler));
  } else {
    throw ValueError("HTTP method not served: " + method);
  }
  impl_->routes.emplace_back(method, std::regex(pattern));
}

int HttpServer::bind() {
  Impl& impl = *impl_;
  std::lock_guard lock(impl.mutex);
  if (impl.stop_requested) throw Error("the HTTP server was stopped before it was bound");
  if (impl.state != Impl::State::idle) throw Error("the HTTP server is bound already");
  impl.configure();
  const std::string& host = impl.options.host;
  // Port 0 lets the library pick a free port and return it; a fixed port returns itself on
  // success. Any failure yields a value of 0 or less, which throws below.
  const int port =
      impl.options.port == 0
          ? impl.server.bind_to_any_port(host)
          : (impl.server.bind_to_port(host, impl.options.port) ? impl.options.port : -1);
  if (port <= 0) {
    throw Error("cannot listen on " + host + ":" + std::to_string(impl.options.port));
  }
  // Widens the library's backlog of 5 on the captured socket.
  if (impl.listening_socket >= 0) ::listen(impl.listening_socket, SOMAXCONN);
  impl.port = port;
  impl.state = Impl::State::bound;
  return port;
}

void HttpServer::serve() {
  Impl& impl = *impl_;
  {
    // The checks and the move to serving happen under the lock, but the loop itself runs without
    // it, so stop() can take the lock meanwhile.
    std::lock_guard lock(impl.mutex);
    if (impl.stop_requested) {
      if (impl.state == Impl::State::bound) impl.release_unserved_socket();
      return;
    }
    if (impl.state != Impl::State::bound) throw Error("the HTTP server serves once, after bind()");
    impl.state = Impl::State::serving;
  }
  // Blocks until server.stop(); a false return counts as a failure only when no stop was asked
  // for.
  const bool clean = impl.server.listen_after_bind();
  // Set before the lock is taken, so a stop() spinning below ends even when the loop finished
  // without ever being seen running.
  impl.loop_returned = true;
  std::lock_guard lock(impl.mutex);
  impl.state = Impl::State::done;
  if (!clean && !impl.stop_requested) {
    throw Error("the HTTP server on port " + std::to_string(impl.port) +
                " stopped accepting connections");
  }
}

void HttpServer::start(const std::string& thread_name) {
  // A finished thread that was never joined still counts, so a second start() throws until join()
  // runs.
  if (impl_->thread.joinable()) throw Error("the HTTP server is started already");
  impl_->thread = std::thread([this, thread_name] {
    set_current_thread_name(thread_name);
    try {
      serve();
    } catch (const std::exception& error) {
      log_error("%s: %s", thread_name, error.what());
    }
  });
}

void HttpServer::join() {
  // Makes join() a no-op on the serving thread itself, where joining would wait on its own end.
  if (impl_->thread.joinable() && impl_->thread.get_id() != std::this_thread::get_id()) {
    impl_->thread.join();
  }
}

void HttpServer::stop() noexcept {
  Impl& impl = *impl_;
  {
    std::lock_guard lock(impl.mutex);
    // Only the first call acts; later ones return at once.
    if (impl.stop_requested) return;
    impl.stop_requested = true;
    if (impl.state == Impl::State::bound) impl.release_unserved_socket();
    // When idle or done there is no loop to end; a later bind() or serve() sees stop_requested and
    // refuses.
    if (impl.state != Impl::State::serving) return;
  }
  // The library drops a stop that comes before its loop runs: wait for the
  // loop (a few instructions away) or for its end.
  while (!impl.server.is_running() && !impl.loop_returned) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  impl.server.stop();
}

bool HttpServer::stopped() const noexcept {
  std::lock_guard lock(impl_->mutex);
  return impl_->stop_requested;
}

int HttpServer::port() const noexcept {
  std::lock_guard lock(impl_->mutex);
  return impl_->port;
}

const HttpServerOptions& HttpServer::options() const noexcept {
  return impl_->options;
}

std::string error_detail_body(const std::string& detail) {
  Json body = Json::object();
  body["detail"] = detail;
  // Compact output; invalid UTF-8 in the detail is replaced rather than making dump throw.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void set_current_thread_name(const std::string& name) {
  // Linux keeps 15 characters plus the terminator, so "AugmentationServer" becomes
  // "AugmentationSer".
  constexpr std::size_t kLinuxNameLimit = 15;
  pthread_setname_np(pthread_self(), name.substr(0, kLinuxNameLimit).c_str());
}

}  // namespace orvane_data_processing
