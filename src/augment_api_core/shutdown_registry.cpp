#include "augment_api_core/shutdown_registry.hpp"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/http_server.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_api_core {
namespace {

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

struct Registry {
  std::mutex mutex;                     // held while a service is stopped, so it outlives the stop
  std::vector<StoppableService*> live;  // oldest first
  std::once_flag started;
};

// Never destroyed: the watcher thread and the exit handler may use it while
// the process's static objects are torn down.
Registry& registry() {
  alignas(Registry) static unsigned char storage[sizeof(Registry)];
  static Registry* const instance = ::new (storage) Registry();
  return *instance;
}

void watch_signals() {
  set_current_thread_name("SignalWatcher");
  const sigset_t signals = stop_signals();
  for (;;) {
    int received = 0;
    if (sigwait(&signals, &received) == 0) deliver_stop_signal(received);
  }
}

}  // namespace

void block_stop_signals() {
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void register_service(StoppableService& service) {
  block_stop_signals();
  Registry& state = registry();
  {
    // Listed before the watcher starts, so a signal already pending finds it.
    std::lock_guard lock(state.mutex);
    state.live.push_back(&service);
  }
  std::call_once(state.started, [] {
    // Lives as long as the process, blocked in sigwait.
    std::thread(watch_signals).detach();
    std::atexit(stop_live_services_at_exit);
  });
}

void unregister_service(StoppableService& service) noexcept {
  Registry& state = registry();
  std::lock_guard lock(state.mutex);
  std::erase(state.live, &service);
}

void deliver_stop_signal(int signal_number) {
  Registry& state = registry();
  std::lock_guard lock(state.mutex);
  if (state.live.empty()) {
    log_info("Received signal %d with no augmentation server running", signal_number);
    return;
  }
  state.live.back()->handle_signal(signal_number);
}

void stop_live_services_at_exit() {
  Registry& state = registry();
  std::lock_guard lock(state.mutex);
  for (auto service = state.live.rbegin(); service != state.live.rend(); ++service) {
    try {
      (*service)->stop_server();
    } catch (const std::exception& error) {
      log_error("Error during atexit shutdown: %s", error.what());
    }
    (*service)->join_server_thread();
  }
}

}  // namespace orvane_data_processing::augment_api_core
