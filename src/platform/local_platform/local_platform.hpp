#pragma once
// A loopback stand-in for the platform's backend and object store, answering
// from files under a root folder and recording every write, so the demo and
// the end-to-end tests can watch a job run.
//
// Root layout:
//   actions/<action_id>.json          GET /v1/project/action/<id>/details answers
//                                     {"success": true, "data": <file>, "message": ""}
//                                     (404 "action not found" without the file)
//   datasets/<id>/<version>/items.json        a JSON array of items: serves the
//                                     item count and image item pages
//   datasets/<id>/<version>/video_items.json  video item pages (else items.json)
//   objects/<relative path>           object store: GET/PUT /objects/<path>;
//                                     handed-out URLs carry "?X-Signature=..."
//                                     (accepted and ignored)
//   responses/<METHOD>/<path>.json    fixed answer of any other backend path
//                                     (query dropped); without one, non-GET
//                                     calls answer {"success": true, "data": {}, ...}
//   faults.json                       optional {"<METHOD> <path>": [status, ...]}:
//                                     the next requests to that path get those
//                                     statuses (empty body), consumed in order
// Records written (one JSON line per call, in order of arrival):
//   status_updates.jsonl              bodies of PUT /v1/actions, key order kept
//   requests.jsonl                    other non-GET backend calls {"method", "path", "body"}
//   uploads.jsonl                     object PUTs {"path", "bytes"}
// With a token, every backend path (not the object store) requires
// "Authorization: Bearer <token>" and answers 401 otherwise.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace orvane_data_processing::platform {

struct LocalPlatformOptions {
  std::string root;  // created when missing
  std::string host = "127.0.0.1";
  int port = 0;       // 0 picks a free port
  std::string token;  // empty: no authorisation required
  // Requests served at once; 0 keeps the HTTP library's default (at least
  // 8). A model stand-in that answers slowly needs one per call in flight.
  std::size_t worker_threads = 0;
};

// One part of a multipart/form-data body.
struct RouteFile {
  std::string name;  // the form field
  std::string filename;
  std::string content_type;
  std::string content;
};

struct RouteRequest {
  std::string method;
  std::string path;  // decoded, without the query
  std::map<std::string, std::string> query;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
  std::vector<RouteFile> files;                // multipart/form-data parts
};

struct RouteResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

// How the platform treats a computed route's requests.
struct RouteOptions {
  // The handler checks authorisation itself (it may accept other keys than
  // the platform's token; `LocalPlatform::authorised` gives the token check).
  bool own_authorisation = false;
  // Whether non-GET calls are recorded in requests.jsonl (off for bulky or
  // binary traffic such as predictions).
  bool recorded = true;
};

// Changes an action document before it is served (in place).
using ActionRewrite = std::function<void(Json& action)>;

// A computed route; `root` is the platform's root folder.
using RouteHandler =
    std::function<RouteResponse(const RouteRequest& request, const std::string& root)>;

// A signed-looking URL of an object under objects/ of the platform at
// `base_url`: each path segment is percent-encoded, the query holds a random
// X-Signature. For tools that lay out a root before or beside the server.
std::string signed_object_url(std::string_view base_url, std::string_view relative_path);

class LocalPlatform {
 public:
  // Binds and starts serving on a thread; throws Error when it cannot bind.
  explicit LocalPlatform(LocalPlatformOptions options);
  ~LocalPlatform();  // stops serving and joins
  LocalPlatform(const LocalPlatform&) = delete;
  LocalPlatform& operator=(const LocalPlatform&) = delete;

  int port() const;
  // "http://<host>:<port>"
  std::string base_url() const;
  const std::string& root() const;

  // signed_object_url of this platform.
  std::string object_url(std::string_view relative_path) const;

  // Routes `method` requests whose path starts with `path_prefix` to
  // `handler`, ahead of the built-in routes (first added wins). Non-GET
  // calls to backend paths are still recorded in requests.jsonl, unless the
  // options say otherwise.
  void add_route(std::string method, std::string path_prefix, RouteHandler handler,
                 RouteOptions options = {});

  // Whether the request carries the platform's token (always, without one).
  bool authorised(const RouteRequest& request) const;

  // Runs on every action document served, in the order added (the file
  // under actions/ is not changed).
  void add_action_rewrite(ActionRewrite rewrite);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane_data_processing::platform
