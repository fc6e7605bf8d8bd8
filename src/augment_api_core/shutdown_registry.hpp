#pragma once
// How signals and the end of the process reach the live augmentation
// services. SIGTERM and SIGINT are blocked on the constructing thread (and so
// on every thread started after it) and taken by one watcher thread with
// sigwait, so a service's stop never runs in signal context. A signal stops
// the newest live service; the end of the process (std::atexit) stops every
// live one, newest first, and joins its server thread.

#include <functional>

namespace orvane_data_processing::augment_api_core {

// What the registry needs of a service.
class StoppableService {
 public:
  virtual ~StoppableService() = default;
  // The work of the signal handler: one log line, then the stop.
  virtual void handle_signal(int signal_number) noexcept = 0;
  virtual void stop_server() = 0;
  virtual void join_server_thread() noexcept = 0;
};

// Blocks SIGTERM and SIGINT on the calling thread. A program that serves a
// service calls it first thing, before any thread starts.
void block_stop_signals();

// Blocks the signals here, starts the watcher and the exit handler once, and
// adds `service` as the newest live one.
void register_service(StoppableService& service);
// Removes `service`; waits while a signal or the exit handler is stopping it.
void unregister_service(StoppableService& service) noexcept;

// What the watcher does with a signal (for tests, which cannot send real
// signals to a process whose other threads take them).
void deliver_stop_signal(int signal_number);
// What the exit handler does.
void stop_live_services_at_exit();

}  // namespace orvane_data_processing::augment_api_core
