#pragma once
// The on-request augmentation service, both versions: construction from the
// platform action (with its fallbacks), status and address reports, the
// HTTP server on a thread of its own, the stop by signal, exit, call or (second
// version) ten idle minutes, and POST "/augment", GET "/health", GET "/".
// The versions differ in the reports, the idle monitor, a few request rules
// and texts, and the augmentation itself, which each face hands in.
//
// Threads: the constructing (main) thread, the server thread
// "AugmentationServer" whose request workers run the routes (a semaphore caps
// the image work running at once), the second version's "IdleMonitor", and
// the process's signal watcher (shutdown_registry.hpp).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "augment_api_core/shutdown_registry.hpp"
#include "core/clock.hpp"
#include "core/json.hpp"
#include "platform/session.hpp"

namespace cv {
class Mat;
}

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace orvane_data_processing {
class HttpServer;
}

namespace orvane_data_processing::augment_api_core {

enum class ApiVersion { first, second };

inline constexpr const char* kMaxConcurrencySetting = "ORVANE_AUGMENT_MAX_CONCURRENCY";
inline constexpr const char* kImageRootSetting = "ORVANE_AUGMENT_IMAGE_ROOT";

struct ServiceOptions {
  std::shared_ptr<Clock> clock;  // a SystemClock when null
  std::string external_ip_url;   // the lookup's address
  std::chrono::milliseconds external_ip_timeout{std::chrono::seconds(60)};
  // Augmentations running at once; 0: the number of cores.
  std::size_t max_concurrency = 0;
  // Folder that local image paths must lie under; empty: the working folder.
  std::string image_root;
  std::string bind_host = "0.0.0.0";
  // Request workers of the HTTP server; 0: the library's default.
  std::size_t worker_threads = 0;
  // The pause between starting the server thread and reporting success.
  double start_pause_seconds = 2;

  // ORVANE_EXTERNAL_IP_URL, ORVANE_AUGMENT_MAX_CONCURRENCY and
  // ORVANE_AUGMENT_IMAGE_ROOT, with their defaults.
  static ServiceOptions from_environment();
};

// An error answer of a route: its status and `detail`.
class HttpAnswerError : public std::runtime_error {
 public:
  HttpAnswerError(int status, const std::string& detail)
      : std::runtime_error(detail), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

// Applies `configs` to an RGB image and its COCO boxes in place. An
// HttpAnswerError passes to the caller as it is; any other error is a 500.
using Augmenter = std::function<void(cv::Mat& image, Json& boxes, const Json& configs)>;

class AugmentationService : public StoppableService {
 public:
  static constexpr int kIdleTimeoutSeconds = 600;
  static constexpr double kIdleCheckSeconds = 60;
  static constexpr double kStartPauseSeconds = 2;

  // Must run on the main thread (it blocks SIGTERM and SIGINT there). With
  // `ip_address` empty the address is looked up. `port` 0 binds a free port,
  // which the reports then carry.
  AugmentationService(ApiVersion version, platform::Session& session, std::string action_record_id,
                      int port, std::optional<std::string> ip_address, Augmenter augmenter,
                      ServiceOptions options);
  ~AugmentationService() override;  // stops (once) and joins every thread
  AugmentationService(const AugmentationService&) = delete;
  AugmentationService& operator=(const AugmentationService&) = delete;

  ApiVersion version() const noexcept { return version_; }
  const std::string& action_record_id() const noexcept { return action_record_id_; }
  const std::string& ip() const noexcept { return ip_; }
  // The port given, or the one bound when 0 was given and the server started.
  int port() const noexcept { return port_.load(); }
  const Json& action_doc() const noexcept { return action_doc_; }
  const Json& action_type() const noexcept { return action_type_; }
  const Json& job_params() const noexcept { return job_params_; }
  const Json& action_details() const noexcept { return action_details_; }
  const Json& augmentation_server_id() const noexcept { return augmentation_server_id_; }
  // Second version: seconds since the epoch of the latest request (or of
  // construction).
  double last_request_time() const noexcept { return last_request_time_.load(); }
  bool is_stopped() const noexcept { return shutdown_.load(); }

  // Never throw: failures are logged.
  void update_status(std::string_view step_code, std::string_view status,
                     std::string_view status_description) noexcept;
  // The second version's body {id, host, port, status, isShared}.
  void update_server_address(std::string_view status, int port, std::string_view host) noexcept;
  // The first version's body {action_id, ip_address, port, augmentation_server_id}.
  void update_server_address() noexcept;

  // Reports the start, binds (a port in use: ERROR and the error raised,
  // never SUCCESS), registers the address, serves on the server thread and,
  // after a 2-second pause that a stop cuts short, reports SUCCESS. Declines
  // (a warning) once the service has been stopped.
  void start_server();
  // Exactly once, from any thread: log, end serving, report STOPPED and
  // (second version) withdraw the address.
  void stop_server() noexcept override;
  // Returns once the server thread has ended (at once when none was started).
  void wait_for_shutdown();

  void handle_signal(int signal_number) noexcept override;
  void join_server_thread() noexcept override;

 private:
  void fetch_action_details();
  void setup_routes();
  void run_server();
  void monitor();
  void touch() noexcept;
  void augment(const httplib::Request& request, httplib::Response& response);
  Json handle_augment(const std::string& body);

  const ApiVersion version_;
  std::shared_ptr<platform::RpcClient> rpc_;
  const std::string action_record_id_;
  std::atomic<int> port_;
  std::string ip_;
  ServiceOptions options_;
  std::shared_ptr<Clock> clock_;
  Augmenter augmenter_;
  std::string image_root_;
  std::counting_semaphore<> image_work_slots_;

  std::atomic<bool> shutdown_{false};
  std::atomic<bool> serve_failed_{false};
  std::atomic<double> last_request_time_{0};
  bool start_requested_ = false;

  Json action_doc_ = Json::object();
  Json action_type_;
  Json job_params_ = Json::object();
  Json action_details_ = Json::object();
  Json augmentation_server_id_;

  // What the signal watcher and the exit handler hold of this service: a
  // member fully built before it is registered, whose calls are not virtual
  // on this object. A derived class's constructor and destructor rewrite
  // this object's vtable pointer while the watcher may read it.
  class RegisteredStop final : public StoppableService {
   public:
    explicit RegisteredStop(AugmentationService& owner) : owner_(owner) {}
    void handle_signal(int signal_number) noexcept override {
      owner_.AugmentationService::handle_signal(signal_number);
    }
    void stop_server() override { owner_.AugmentationService::stop_server(); }
    void join_server_thread() noexcept override {
      owner_.AugmentationService::join_server_thread();
    }

   private:
    AugmentationService& owner_;
  };
  RegisteredStop registered_stop_{*this};

  std::unique_ptr<HttpServer> server_;
  std::mutex join_mutex_;
  std::thread server_thread_;
  std::thread monitor_thread_;
};

}  // namespace orvane_data_processing::augment_api_core
