/*
 * Serves the loopback backend and object store through one HTTP server. A single catch-all handler
 * converts each request into a RouteRequest for Impl::dispatch. Dispatch tries, in order: a
 * scripted fault, the object store, the token check, status updates, recording, added routes,
 * built-in GET answers and fixed responses, then a default answer. Routes and action rewrites can
 * be added while serving; both lists share one mutex and are copied out before use, so handlers
 * run unlocked. The constructor binds, then starts; the destructor stops and joins.
 */
#include "platform/local_platform/local_platform.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/http_server.hpp"
#include "core/ids.hpp"
#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "platform/local_platform/local_store.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::platform {
namespace {

// How long a fresh connection may take to send its request.
constexpr time_t kRequestWaitSeconds = 5;

// Object paths skip the token check and recording in dispatch; signed_object_url builds URLs under
// this same prefix, so handed-out URLs land in serve_object.
constexpr std::string_view kObjectPrefix = "/objects/";
constexpr std::string_view kActionPrefix = "/v1/project/action/";
constexpr std::string_view kActionSuffix = "/details";

// A handler added through add_route; find_route returns a copy, so the handler can run after the
// lock is released.
struct Route {
  std::string method;
  std::string path_prefix;
  RouteHandler handler;
  RouteOptions options;
};

RouteResponse json_answer(int status, const Json& body) {
  return RouteResponse{status, dump_json(body), "application/json"};
}

RouteResponse backend_success(Json data) {
  Json body = Json::object();
  body["success"] = true;
  body["data"] = std::move(data);
  body["message"] = "";
  return json_answer(200, body);
}

// Failures keep the success envelope's shape, with null data and the reason as message.
RouteResponse backend_failure(int status, std::string message) {
  Json body = Json::object();
  body["success"] = false;
  body["data"] = nullptr;
  body["message"] = std::move(message);
  return json_answer(status, body);
}

std::string query_value(const RouteRequest& request, const std::string& key) {
  auto found = request.query.find(key);
  return found != request.query.end() ? found->second : std::string();
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The extension is lower-cased first, so photo.JPG is served as image/jpeg.
std::string content_type_of(const std::string& path) {
  std::string extension = path_splitext(path).second;
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  if (extension == ".png") return "image/png";
  if (extension == ".json") return "application/json";
  if (extension == ".mp4") return "video/mp4";
  if (extension == ".txt" || extension == ".csv") return "text/plain";
  return "application/octet-stream";
}

// One request per connection: a connection kept open after its answer would
// be closed while a client sends its next request on it, which that client
// sees as an empty reply. The wait for that one request must not be zero:
// the server would give up on a connection whose client has not sent its
// request within a few milliseconds of connecting, which happens under load,
// and the client would again see an empty reply.
HttpServerOptions server_options(const LocalPlatformOptions& options) {
  HttpServerOptions server;
  server.host = options.host;
  server.port = options.port;
  server.keep_alive_timeout = std::chrono::seconds(kRequestWaitSeconds);
  server.keep_alive_max_count = 1;
  server.worker_threads = options.worker_threads;
  // No payload limit, so object PUTs of any size reach serve_object.
  server.max_payload_bytes = std::numeric_limits<std::size_t>::max();
  server.json_error_bodies = false;  // fault answers keep their empty bodies
  return server;
}

}  // namespace

// The handler registered in the constructor holds a reference to this, which stays valid because
// the destructor stops and joins the server first.
struct LocalPlatform::Impl {
  explicit Impl(LocalPlatformOptions platform_options)
      : options(std::move(platform_options)), store(options.root) {}

  LocalPlatformOptions options;
  LocalStore store;
  // Built from options, which is declared above it and therefore constructed first; declaring this
  // member above options would read options before it exists.
  HttpServer server{server_options(options)};
  int port = 0;
  std::mutex routes_mutex;  // guards both below
  std::vector<Route> routes;
  std::vector<ActionRewrite> action_rewrites;

  // Copies the httplib request into a RouteRequest and writes the chosen answer back; any
  // exception from dispatch becomes a 500 failure envelope carrying its message.
  void serve(const httplib::Request& raw, httplib::Response& res) {
    RouteRequest request;
    request.method = raw.method;
    request.path = raw.path;
    // try_emplace keeps the first value of a repeated key: for ?a=1&a=2 the handler sees a=1.
    for (const auto& [key, value] : raw.params) request.query.try_emplace(key, value);
    request.body = raw.body;
    for (const auto& [field, part] : raw.files) {
      request.files.push_back(RouteFile{field, part.filename, part.content_type, part.content});
    }
    for (const auto& [name, value] : raw.headers) {
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      request.headers.try_emplace(std::move(lower), value);
    }
    // The target keeps the query string and is used only in requests.jsonl; routing uses the
    // decoded path without it.
    const std::string target = raw.target.empty() ? raw.path : raw.target;
    RouteResponse response;
    try {
      response = dispatch(request, target);
    } catch (const std::exception& error) {
      log_warning("Local platform: %s %s failed: %s", request.method, request.path, error.what());
      response = backend_failure(500, error.what());
    }
    res.status = response.status;
    res.set_content(response.body, response.content_type.c_str());
  }

  RouteResponse dispatch(const RouteRequest& request, const std::string& target) {
    // Checked before everything else, so a scripted status also hits object paths and unauthorised
    // calls; the key has no query, e.g. "GET /v2/dataset/item/count".
    if (auto status = store.take_fault(request.method + " " + request.path)) {
      return RouteResponse{*status, "", "text/plain"};
    }
    if (starts_with(request.path, kObjectPrefix)) return serve_object(request);
    const std::optional<Route> route = find_route(request);
    // Without a matching route the defaults apply: the token is required and non-GET calls are
    // recorded.
    const RouteOptions route_options = route ? route->options : RouteOptions{};
    if (!route_options.own_authorisation && !authorised(request)) {
      return backend_failure(401, "unauthorized");
    }
    // Taken ahead of added routes, so a route for PUT /v1/actions is never reached; these bodies
    // go only to status_updates.jsonl.
    if (request.method == "PUT" && request.path == "/v1/actions") {
      Json update;
      try {
        update = parse_json(request.body);
      } catch (const Error&) {
        return backend_failure(400, "status update is not JSON");
      }
      store.append_record("status_updates.jsonl", update);
      return backend_success(Json::object());
    }
    // Recording happens before the handler runs, so a call whose handler throws still leaves its
    // line.
    if (request.method != "GET" && route_options.recorded) record_request(request, target);
    if (route) return route->handler(request, store.root());
    if (request.method == "GET") {
      if (auto answer = serve_builtin_get(request)) return *answer;
    }
    // Consulted only when no built-in GET answered, so a responses/GET file cannot replace the
    // action, count or page answers.
    if (auto fixed = store.fixed_response(request.method, request.path)) {
      return json_answer(200, *fixed);
    }
    if (request.method == "GET") return backend_failure(404, "not found");
    return backend_success(Json::object());
  }

  // The body is stored as JSON when it parses, as raw text otherwise, and as null when empty.
  void record_request(const RouteRequest& request, const std::string& target) {
    Json record = Json::object();
    record["method"] = request.method;
    record["path"] = target;
    if (request.body.empty()) {
      record["body"] = nullptr;
    } else {
      try {
        record["body"] = parse_json(request.body);
      } catch (const Error&) {
        record["body"] = request.body;
      }
    }
    store.append_record("requests.jsonl", record);
  }

  // Compares the whole header value, so the scheme must read "Bearer " exactly; header names were
  // lower-cased in serve.
  bool authorised(const RouteRequest& request) const {
    if (options.token.empty()) return true;
    auto found = request.headers.find("authorization");
    return found != request.headers.end() && found->second == "Bearer " + options.token;
  }

  // Matches exact method and path prefix in the order added, so "/v1/x" also catches "/v1/xyz" and
  // an earlier broader prefix shadows later ones.
  std::optional<Route> find_route(const RouteRequest& request) {
    std::lock_guard lock(routes_mutex);
    for (const auto& route : routes) {
      if (route.method == request.method && starts_with(request.path, route.path_prefix)) {
        return route;
      }
    }
    return std::nullopt;
  }

  // Copied under the lock and run outside it, so a rewrite may call add_action_rewrite without
  // deadlocking on the non-recursive mutex.
  void rewrite_action(Json& action) {
    std::vector<ActionRewrite> rewrites;
    {
      std::lock_guard lock(routes_mutex);
      rewrites = action_rewrites;
    }
    for (const auto& rewrite : rewrites) rewrite(action);
  }

  std::optional<RouteResponse> serve_builtin_get(const RouteRequest& request) {
    const std::string& path = request.path;
    // The size check demands at least one character of id: "/v1/project/action/abc/details" gives
    // "abc"; an id read_action rejects answers 404 like a missing file.
    if (starts_with(path, kActionPrefix) &&
        path.size() > kActionPrefix.size() + kActionSuffix.size() &&
        path.substr(path.size() - kActionSuffix.size()) == kActionSuffix) {
      const std::string id = path.substr(kActionPrefix.size(),
                                         path.size() - kActionPrefix.size() - kActionSuffix.size());
      auto action = store.read_action(id);
      if (!action) return backend_failure(404, "action not found");
      rewrite_action(*action);
      return backend_success(std::move(*action));
    }
    if (path == "/v2/dataset/item/count") {
      // A video dataset's items are its video items.
      auto items = store.read_items(query_value(request, "datasetId"),
                                    query_value(request, "datasetVersion"), false);
      // This second read, with video set, can only succeed through video_items.json, since
      // items.json is already known to be absent.
      if (!items) {
        items = store.read_items(query_value(request, "datasetId"),
                                 query_value(request, "datasetVersion"), true);
      }
      if (!items) return backend_failure(404, "dataset not found");
      Json data = Json::object();
      data["count"] = items->size();
      return backend_success(std::move(data));
    }
    if (path == "/v2/dataset/item/page" || path == "/v2/dataset/video_item/page") {
      return serve_page(request, path == "/v2/dataset/video_item/page");
    }
    return std::nullopt;
  }

  RouteResponse serve_page(const RouteRequest& request, bool video) {
    std::int64_t page_number = 0;
    std::int64_t page_size = 0;
    try {
      page_number = parse_int(query_value(request, "pageNumber"));
      page_size = parse_int(query_value(request, "pageSize"));
    } catch (const Error&) {
      return backend_failure(400, "pageNumber and pageSize must be whole numbers");
    }
    if (page_number < 0 || page_size < 1) return backend_failure(400, "bad page");
    auto items = store.read_items(query_value(request, "datasetId"),
                                  query_value(request, "datasetVersion"), video);
    if (!items) return backend_failure(404, "dataset not found");
    Json page = Json::array();
    const auto total = static_cast<std::int64_t>(items->size());
    // Pages past the end are empty; the check also keeps the product below
    // from overflowing on absurd page numbers.
    if (page_number < total / page_size + (total % page_size != 0 ? 1 : 0)) {
      // With 5 items and pageSize 2 there are 3 pages: page 2 spans index 4 up to min(5, 6) = 5,
      // one item; page 3 fails the check and comes back empty.
      const std::int64_t first = page_number * page_size;
      const std::int64_t end = std::min(total, first + page_size);
      for (std::int64_t index = first; index < end; ++index) {
        page.push_back((*items)[static_cast<std::size_t>(index)]);
      }
    }
    Json data = Json::object();
    data["items"] = std::move(page);
    return backend_success(std::move(data));
  }

  RouteResponse serve_object(const RouteRequest& request) {
    // The path is already decoded; safe_join_relative raises ValueError when it would leave the
    // objects folder, answered 400.
    const std::string relative = request.path.substr(kObjectPrefix.size());
    std::string file;
    try {
      file = safe_join_relative(store.objects_folder(), relative);
    } catch (const ValueError&) {
      return RouteResponse{400, "object path escapes the store", "text/plain"};
    }
    if (request.method == "GET" || request.method == "HEAD") {
      auto bytes = store.read_file(file);
      if (!bytes) return RouteResponse{404, "no such object", "text/plain"};
      return RouteResponse{200, std::move(*bytes), content_type_of(file)};
    }
    if (request.method == "PUT") {
      // The record holds the requested relative path and the byte count, never the content.
      store.write_object(file, request.body);
      Json record = Json::object();
      record["path"] = relative;
      record["bytes"] = request.body.size();
      store.append_record("uploads.jsonl", record);
      return RouteResponse{200, "", "text/plain"};
    }
    return RouteResponse{405, "objects accept GET and PUT", "text/plain"};
  }
};

// Encodes each slash-separated segment on its own, so slashes stay separators; an empty path still
// runs once and ends in "/objects/". The signature is random per call and serve_object never reads
// the query.
std::string signed_object_url(std::string_view base_url, std::string_view relative_path) {
  std::string url(base_url);
  url += kObjectPrefix;
  std::size_t start = 0;
  while (start <= relative_path.size()) {
    std::size_t end = relative_path.find('/', start);
    if (end == std::string_view::npos) end = relative_path.size();
    if (start > 0) url += "/";
    url += url_encode(relative_path.substr(start, end - start));
    start = end + 1;
  }
  return url + "?X-Signature=" + random_hex(32);
}

// One catch-all route per method sends everything to Impl::serve, which does its own routing; bind
// precedes start so the port is known once this returns.
LocalPlatform::LocalPlatform(LocalPlatformOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
  Impl& impl = *impl_;
  const auto handler = [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.serve(req, res);
  };
  const std::string any = "/.*";
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
    impl.server.route(method, any, handler);
  }
  try {
    impl.port = impl.server.bind();
  } catch (const Error&) {
    throw Error("local platform cannot listen on " + impl.options.host + ":" +
                std::to_string(impl.options.port));
  }
  impl.server.start("LocalPlatform");
}

// Stopped and joined in the body, before impl_ and the Impl the handler refers to are destroyed.
LocalPlatform::~LocalPlatform() {
  impl_->server.stop();
  impl_->server.join();
}

int LocalPlatform::port() const {
  return impl_->port;
}

std::string LocalPlatform::base_url() const {
  const std::string& host = impl_->options.host;
  const std::string shown = (host == "0.0.0.0" || host.empty()) ? "127.0.0.1" : host;
  return "http://" + shown + ":" + std::to_string(impl_->port);
}

const std::string& LocalPlatform::root() const {
  return impl_->store.root();
}

std::string LocalPlatform::object_url(std::string_view relative_path) const {
  return signed_object_url(base_url(), relative_path);
}

// An empty handler is refused here rather than at request time; routes added while serving apply
// from the next request, since find_route reads under the same lock.
void LocalPlatform::add_route(std::string method, std::string path_prefix, RouteHandler handler,
                              RouteOptions options) {
  if (!handler) throw ValueError("add_route needs a handler");
  std::lock_guard lock(impl_->routes_mutex);
  impl_->routes.push_back(
      Route{std::move(method), std::move(path_prefix), std::move(handler), options});
}

bool LocalPlatform::authorised(const RouteRequest& request) const {
  return impl_->authorised(request);
}

void LocalPlatform::add_action_rewrite(ActionRewrite rewrite) {
  if (!rewrite) throw ValueError("add_action_rewrite needs a function");
  std::lock_guard lock(impl_->routes_mutex);
  impl_->action_rewrites.push_back(std::move(rewrite));
}

}  // namespace orvane_data_processing::platform
