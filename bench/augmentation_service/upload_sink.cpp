// A loopback object store that takes every PUT and keeps nothing: the upload
// target of the augmentation service benchmark, so uploads cost both sides
// the same. Prints "listening on <port>", serves until SIGTERM or SIGINT.

#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <thread>

#include "core/http_server.hpp"

namespace odp = orvane_data_processing;

int main() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  odp::HttpServerOptions options;
  options.worker_threads = 2 * std::max(1u, std::thread::hardware_concurrency());
  options.keep_alive_max_count = 100000;
  odp::HttpServer server(options);
  server.route("PUT", "/.*",
               [](const httplib::Request&, httplib::Response& response) { response.status = 200; });
  std::printf("listening on %d\n", server.bind());
  std::fflush(stdout);
  server.start("UploadSink");
  int received = 0;
  sigwait(&stop_signals, &received);
  server.stop();
  server.join();
  return 0;
}
