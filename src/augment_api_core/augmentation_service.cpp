/*
 * Runs the HTTP augmentation service that both API versions share. The constructor resolves the
 * address, builds the server and its routes, registers the stop with the shutdown registry and
 * reads the platform action. start_server then binds, reports the address and serves on its own
 * thread. stop_server, reached by a call, a signal or the idle monitor, ends serving once. Each
 * POST "/augment" is parsed, checked, loaded, decoded and augmented under a semaphore slot, then
 * uploaded as JPEG, with each failure turned into an HttpAnswerError status.
 */
#include "augment_api_core/augmentation_service.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>

#include <cstdlib>
#include <opencv2/core.hpp>
#include <utility>

#include "augment_api_core/augmentation_request.hpp"
#include "augment_api_core/external_address.hpp"
#include "augment_api_core/image_source.hpp"
#include "augment_support/image_transfer.hpp"
#include "core/errors.hpp"
#include "core/http_server.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/text_form.hpp"
#include "core/utf8.hpp"
#include "platform/action_status.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_api_core {
namespace {

// Caps the upload answer quoted in error texts and logs.
constexpr std::size_t kShownUploadAnswerBytes = 1024;

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::size_t default_concurrency() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency gives 0 when the count is unknown; one slot is used then.
  return cores > 0 ? cores : 1;
}

// At most the first kShownUploadAnswerBytes of an answer, as valid UTF-8
// (each byte of a broken sequence becomes U+FFFD).
std::string shown_answer(std::string_view body) {
  // A cut at 1024 bytes can split a multibyte sequence; its leftover bytes then become U+FFFD one
  // by one.
  body = body.substr(0, kShownUploadAnswerBytes);
  std::string shown;
  const auto* p = reinterpret_cast<const unsigned char*>(body.data());
  const auto* end = p + body.size();
  while (p < end) {
    unsigned code = 0;
    // ASCII bytes skip the decoder; a length of 0 from decode_utf8 is treated as a broken
    // sequence, and one byte is replaced.
    const std::size_t length = *p < 0x80 ? 1 : core_detail::decode_utf8(p, end, code);
    if (length == 0) {
      shown += "\xEF\xBF\xBD";
      ++p;
    } else {
      shown.append(reinterpret_cast<const char*>(p), length);
      p += length;
    }
  }
  return shown;
}

// An address of 169.254.0.0/16 or fe80::/10 (the cloud metadata services
// among them), written as a literal.
bool is_link_local(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 16) == 0xA9FE;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
  // The first byte 0xFE and the top two bits of the second byte 10 give fe80 to febf.
  if (v6.s6_addr[0] == 0xFE && (v6.s6_addr[1] & 0xC0) == 0x80) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 169 && v6.s6_addr[13] == 254;
}

// The upload may take 10 seconds to connect and 60 in all; at most 64 KiB of its answer is kept,
// with truncate_body set.
HttpOptions upload_options() {
  HttpOptions options;
  options.connect_timeout = std::chrono::seconds(10);
  options.total_timeout = std::chrono::seconds(60);
  options.max_body_bytes = 64 * 1024;
  options.truncate_body = true;
  return options;
}

std::string json_body(const Json& body) {
  // The replace handler substitutes invalid UTF-8 in strings instead of throwing, so a detail
  // quoting odd bytes can still be written.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json detail_body(Json detail) {
  Json body = Json::object();
  body["detail"] = std::move(detail);
  return body;
}

// Acquire blocks until a slot is free; the destructor releases it on every exit from the scope,
// throws included.
class SlotGuard {
 public:
  explicit SlotGuard(std::counting_semaphore<>& slots) : slots_(slots) { slots_.acquire(); }
  ~SlotGuard() { slots_.release(); }
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;

 private:
  std::counting_semaphore<>& slots_;
};

}  // namespace

// An unset or empty concurrency setting leaves 0, meaning the core count; a set value outside 1 to
// 4096 is refused with ValueError.
ServiceOptions ServiceOptions::from_environment() {
  ServiceOptions options;
  options.external_ip_url = environment_value(kExternalIpUrlSetting);
  if (const std::string limit = environment_value(kMaxConcurrencySetting); !limit.empty()) {
    const long long value = parse_int(limit);
    if (value < 1 || value > 4096) {
      throw ValueError(std::string(kMaxConcurrencySetting) + " must be from 1 to 4096: " + limit);
    }
    options.max_concurrency = static_cast<std::size_t>(value);
  }
  options.image_root = environment_value(kImageRootSetting);
  return options;
}

// Members start in declaration order, so clock_ and image_work_slots_ read options_ after it has
// been moved in.
AugmentationService::AugmentationService(ApiVersion version, platform::Session& session,
                                         std::string action_record_id, int port,
                                         std::optional<std::string> ip_address, Augmenter augmenter,
                                         ServiceOptions options)
    : version_(version),
      rpc_(session.rpc),
      action_record_id_(std::move(action_record_id)),
      port_(port),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : std::make_shared<SystemClock>()),
      augmenter_(std::move(augmenter)),
      image_root_(canonical_image_root(options_.image_root)),
      image_work_slots_(static_cast<std::ptrdiff_t>(
          options_.max_concurrency > 0 ? options_.max_concurrency : default_concurrency())) {
  if (!rpc_) throw ValueError("the session has no backend client");
  if (!augmenter_) throw ValueError("the augmentation server needs an augmenter");
  if (port < 0 || port > 65535) throw ValueError("port out of range: " + std::to_string(port));
  // A non-empty given address wins; otherwise the lookup runs, and its failure ends construction
  // before anything is registered.
  if (ip_address && !ip_address->empty()) {
    ip_ = *ip_address;
  } else {
    const std::string& url =
        options_.external_ip_url.empty() ? kDefaultExternalIpUrl : options_.external_ip_url;
    ip_ = get_external_ip(url, options_.external_ip_timeout);
  }
  HttpServerOptions server_options;
  server_options.host = options_.bind_host;
  server_options.port = port;
  server_options.worker_threads = options_.worker_threads;
  server_ = std::make_unique<HttpServer>(server_options);
  // The idle time counts from construction until the first request.
  last_request_time_ = clock_->now();
  setup_routes();
  // Registered before the action fetch so a signal during it can stop the service; the catch below
  // unregisters it again so the registry keeps no reference to an object that failed to build.
  register_service(registered_stop_);
  log_info("Shutdown handlers registered successfully");
  try {
    fetch_action_details();
    if (version_ == ApiVersion::first) log_info("Job parameters: %s", to_text(job_params_));
    // The monitor starts last, so a throw above never leaves a running thread behind.
    if (version_ == ApiVersion::second) monitor_thread_ = std::thread([this] { monitor(); });
  } catch (...) {
    unregister_service(registered_stop_);
    throw;
  }
  log_info("Successfully initialized augmentation server on IP: %s", ip_);
}

AugmentationService::~AugmentationService() {
  unregister_service(registered_stop_);
  stop_server();
  join_server_thread();
  if (monitor_thread_.joinable()) monitor_thread_.join();
}

// Any fetch or type failure falls back to an empty action with type "augmentation" and a null
// server id, so construction goes on. The id comes from actionDetails first, then jobParams, under
// a key that depends on the version. Members are assigned only after every check passes, so a
// failure never leaves old and new values mixed.
void AugmentationService::fetch_action_details() {
  try {
    Json document = platform::fetch_action_document(*rpc_, action_record_id_);
    const Json* action = find_key(document, "action");
    Json action_type = action != nullptr ? *action : Json(nullptr);
    const Json* params = find_key(document, "jobParams");
    const Json* details = find_key(document, "actionDetails");
    Json job_params = params != nullptr ? *params : Json::object();
    Json action_details = details != nullptr ? *details : Json::object();
    require_type(job_params.is_object(), "jobParams", "an object");
    require_type(action_details.is_object(), "actionDetails", "an object");
    const char* id_key = version_ == ApiVersion::second ? "serverId" : "augmentation_server_id";
    const Json* id = find_key(action_details, id_key);
    if (id == nullptr) id = find_key(job_params, id_key);
    augmentation_server_id_ = id != nullptr ? *id : Json(nullptr);
    action_doc_ = std::move(document);
    action_type_ = std::move(action_type);
    job_params_ = std::move(job_params);
    action_details_ = std::move(action_details);
  } catch (const std::exception& error) {
    log_error("Failed to fetch action details: %s", redact_urls_in_text(error.what()));
    action_doc_ = Json::object();
    action_type_ = "augmentation";
    job_params_ = Json::object();
    action_details_ = Json::object();
    augmentation_server_id_ = nullptr;
  }
}

void AugmentationService::update_status(std::string_view step_code, std::string_view status,
                                        std::string_view status_description) noexcept {
  try {
    log_info("%s", status_description);
    Json update = Json::object();
    update["_id"] = action_record_id_;
    update["action"] = action_type_;
    const Json* service_name = find_key(action_doc_, "serviceName");
    // The first version sends nothing without serviceName: the KeyError is caught and logged
    // below. The second version sends "Unknown".
    if (service_name == nullptr && version_ == ApiVersion::first) throw KeyError("serviceName");
    update["serviceName"] = service_name != nullptr ? *service_name : Json("Unknown");
    update["stepCode"] = step_code;
    update["status"] = status;
    update["statusDescription"] = status_description;
    rpc_->put("/v1/actions", update);
  } catch (const std::exception& error) {
    log_error("Exception in update_status: %s", redact_urls_in_text(error.what()));
  }
}

void AugmentationService::update_server_address(std::string_view status, int port,
                                                std::string_view host) noexcept {
  try {
    Json update = Json::object();
    update["id"] = augmentation_server_id_;
    update["host"] = host;
    update["port"] = port;
    update["status"] = status;
    update["isShared"] = true;
    const Json response = rpc_->put("/v1/actions/augmentation_servers", update);
    log_info("Server address update response: %s", to_text(response));
  } catch (const std::exception& error) {
    log_error("Failed to update server address: %s", redact_urls_in_text(error.what()));
  }
}

void AugmentationService::update_server_address() noexcept {
  try {
    Json update = Json::object();
    update["action_id"] = action_record_id_;
    update["ip_address"] = ip_;
    // After start_server this is the bound port, not the 0 that may have been given.
    update["port"] = port_.load();
    update["augmentation_server_id"] = augmentation_server_id_;
    const Json response = rpc_->put("/v1/actions/augmentation_servers", update);
    log_info("Server address update response: %s", to_text(response));
  } catch (const std::exception& error) {
    log_error("Failed to update server address: %s", redact_urls_in_text(error.what()));
  }
}

void AugmentationService::start_server() {
  if (shutdown_) {
    log_warning("The augmentation server was stopped before it started; it does not start");
    return;
  }
  // A second call throws; start_requested_ is plain bool, so start_server is meant for one thread.
  if (start_requested_) throw Error("the augmentation server is started already");
  start_requested_ = true;
  try {
    update_status("DCKR_PROC", "OK", "Starting augmentation server");
    // Bound before anything announces it, so a port in use is a failed start.
    port_ = server_->bind();
    if (version_ == ApiVersion::second) {
      update_server_address("running", port_, ip_);
    } else {
      update_server_address();
    }
    {
      // join_server_thread takes the same mutex, so it never reads server_thread_ while it is
      // being assigned.
      std::lock_guard lock(join_mutex_);
      server_thread_ = std::thread([this] { run_server(); });
    }
  } catch (const std::exception& error) {
    if (shutdown_) return;  // stopped meanwhile: the stop has reported
    const std::string text = redact_urls_in_text(error.what());
    log_error("Failed to start server: %s", text);
    update_status("ERROR", "ERROR", "Failed to start augmentation server: " + text);
    throw;
  }
  // The pause gives serve a chance to fail before SUCCESS is reported; run_server and stop_server
  // end it early through notify_all.
  if (options_.start_pause_seconds > 0) {
    clock_->wait_until(clock_->now() + options_.start_pause_seconds,
                       [this] { return shutdown_.load() || serve_failed_.load(); });
  }
  // run_server has already reported ERROR in this case.
  if (serve_failed_) throw Error("the augmentation server failed while it started");
  if (shutdown_) return;
  update_status(
      "SUCCESS", "SUCCESS",
      "Augmentation server started successfully on " + ip_ + ":" + std::to_string(port_.load()));
  log_info("Augmentation server thread started successfully");
}

void AugmentationService::run_server() {
  set_current_thread_name("AugmentationServer");
  try {
    if (version_ == ApiVersion::second) {
      log_info("Starting cpp-httplib server on %s:%d", ip_, port_.load());
    } else {
      log_info("Starting augmentation server on %s:%d", ip_, port_.load());
    }
    server_->serve();
  } catch (const std::exception& error) {
    log_error("Failed to start augmentation server: %s", error.what());
    update_status("ERROR", "ERROR", std::string("Failed to start server: ") + error.what());
    // The flag is set before the wake-up so the pause predicate in start_server sees it.
    serve_failed_ = true;
    clock_->notify_all();
  }
}

void AugmentationService::stop_server() noexcept {
  // exchange lets only the first caller through; later callers, the destructor among them, return
  // at once.
  if (shutdown_.exchange(true)) return;
  log_info("Stopping augmentation server...");
  server_->stop();
  clock_->notify_all();
  update_status("STOPPED", "STOPPED", "Augmentation server stopped");
  // The second version withdraws its address by reporting port 0 and an empty host.
  if (version_ == ApiVersion::second) update_server_address("stopped", 0, "");
}

void AugmentationService::wait_for_shutdown() {
  join_server_thread();
}

void AugmentationService::join_server_thread() noexcept {
  std::lock_guard lock(join_mutex_);
  // A thread cannot join itself, so a join from the server thread is skipped.
  if (server_thread_.joinable() && server_thread_.get_id() != std::this_thread::get_id()) {
    server_thread_.join();
  }
}

void AugmentationService::handle_signal(int signal_number) noexcept {
  log_info("Received signal %d, shutting down gracefully...", signal_number);
  stop_server();
}

void AugmentationService::monitor() {
  set_current_thread_name("IdleMonitor");
  // Wakes every 60 seconds or on a stop. Last request at 100 and a check at 760 give 660 > 600 and
  // a stop; a check at exactly 700 gives 600 and goes on.
  while (!shutdown_) {
    const double wake_at = clock_->now() + kIdleCheckSeconds;
    if (clock_->wait_until(wake_at, [this] { return shutdown_.load(); })) return;
    const double idle_seconds = clock_->now() - last_request_time_.load();
    if (idle_seconds > kIdleTimeoutSeconds) {
      log_info("No requests received for 10 minutes. Stopping server due to inactivity...");
      stop_server();
      return;
    }
  }
}

void AugmentationService::touch() noexcept {
  // Only the second version tracks request time; the first has no idle monitor.
  if (version_ == ApiVersion::second) last_request_time_ = clock_->now();
}

void AugmentationService::setup_routes() {
  server_->route("POST", "/augment",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   augment(request, response);
                 });
  server_->route("GET", "/health", [this](const httplib::Request&, httplib::Response& response) {
    touch();
    Json body = Json::object();
    body["status"] = "healthy";
    body["server"] = "augmentation_server";
    response.set_content(json_body(body), "application/json");
  });
  server_->route("GET", "/", [this](const httplib::Request&, httplib::Response& response) {
    touch();
    Json body = Json::object();
    body["message"] = "Orvane Augmentation Server";
    body["version"] = "1.0.0";
    response.set_content(json_body(body), "application/json");
  });
}

// Validation errors become 422 with the field list; an HttpAnswerError gives its own status with
// its text as detail. handle_augment turns every other std::exception into an HttpAnswerError.
void AugmentationService::augment(const httplib::Request& request, httplib::Response& response) {
  Json body;
  try {
    body = handle_augment(request.body);
    response.status = 200;
  } catch (const RequestValidationError& error) {
    response.status = 422;
    body = detail_body(error.errors());
  } catch (const HttpAnswerError& error) {
    response.status = error.status();
    body = detail_body(error.what());
  }
  response.set_content(json_body(body), "application/json");
}

Json AugmentationService::handle_augment(const std::string& body) {
  // Parsing runs before touch, so a malformed body does not reset the idle time; its
  // RequestValidationError leaves outside the try below.
  const AugmentationRequest request = parse_augmentation_request(body);
  touch();
  const bool second = version_ == ApiVersion::second;
  if (second) log_info("Received augmentation request: %s", request_log_text(request));
  try {
    const bool has_url = request.image_url && !request.image_url->empty();
    const bool has_base64 = request.image_base64 && !request.image_base64->empty();
    if (!has_url && !has_base64) {
      throw HttpAnswerError(400, "Either image_url or image_base64 must be provided");
    }
    if (request.upload_url.empty()) throw HttpAnswerError(400, "An upload_url must be provided");
    // Only the first version refuses an empty box list.
    if (!second && request.image_bboxes.empty()) throw HttpAnswerError(400, "No bboxes provided");
    if (request.augmentation_configs.empty()) {
      throw HttpAnswerError(400, "No augmentation configs provided");
    }
    ImageSourceLimits limits;
    limits.image_root = image_root_;
    std::string image_bytes;
    try {
      image_bytes = fetch_image_bytes(request.image_url, request.image_base64, limits);
    } catch (const std::exception& error) {
      throw HttpAnswerError(400, "Failed to load image: " + redact_urls_in_text(error.what()));
    }
    Json boxes = request.image_bboxes;
    std::string jpeg;
    {
      // The slot covers decode, augment and encode only; the download and upload run outside it,
      // so the cap limits image work, not network waits.
      const SlotGuard slot(image_work_slots_);
      cv::Mat image;
      try {
        image = decode_request_image(image_bytes, limits);
      } catch (const std::exception& error) {
        throw HttpAnswerError(400, std::string("Failed to load image: ") + error.what());
      }
      // Drops the encoded bytes before augmenting to lower the peak memory of each request.
      image_bytes = std::string();
      augmenter_(image, boxes, request.augmentation_configs);
      try {
        jpeg = augment_support::encode_jpeg(image);
      } catch (const std::exception&) {
        throw HttpAnswerError(500, "Failed to encode augmented image.");
      }
    }
    // Checked on the literal host just before the upload, after the image work.
    if (is_link_local(url_host(request.upload_url))) {
      throw HttpAnswerError(400, "The upload_url names a link-local address, which is refused");
    }
    const HttpResponse answer =
        augment_support::put_jpeg(request.upload_url, jpeg, upload_options());
    // Only 200, 201 and 204 count as success; any other status gives a 500 quoting at most 1024
    // bytes of the answer.
    if (answer.status != 200 && answer.status != 201 && answer.status != 204) {
      const std::string text = std::string(second ? "Failed to upload image. Status: "
                                                  : "Failed to upload image. Cloud storage "
                                                    "responded with status: ") +
                               std::to_string(answer.status) +
                               ". Response: " + shown_answer(answer.body);
      log_error("%s", text);
      throw HttpAnswerError(500, text);
    }
    // The answer names the upload URL without its query.
    return augmentation_response(augment_support::without_query(request.upload_url), boxes);
  } catch (const HttpAnswerError&) {
    // Rethrown unchanged, so an augmenter's own HttpAnswerError keeps its status; any other error
    // becomes a 500 with URLs redacted.
    throw;
  } catch (const std::exception& error) {
    const std::string text = redact_urls_in_text(error.what());
    log_error("Error in augmentation: %s", text);
    throw HttpAnswerError(500, "Internal server error: " + text);
  }
}

}  // namespace orvane_data_processing::augment_api_core
