// Whatever bytes a peer answers with, a transfer ends in an answer or an
// HttpError: the input is served raw on a loopback connection, after a good
// answer on the same connection (a reused connection is where libcurl 7.88
// once freed a header twice).

#include <chrono>
#include <mutex>
#include <string>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "fuzz/fuzz_support.hpp"
#include "support/raw_http_server.hpp"

namespace odp = orvane_data_processing;
using odp::testing::RawConnection;

namespace {

std::mutex answer_mutex;
std::string answer;

odp::testing::RawHttpServer& server() {
  static odp::testing::RawHttpServer instance([](RawConnection& c) {
    if (c.target() == "/good") return c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    std::string bytes;
    {
      std::lock_guard lock(answer_mutex);
      bytes = answer;
    }
    c.send(bytes);
    return false;
  });
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  {
    std::lock_guard lock(answer_mutex);
    answer.assign(reinterpret_cast<const char*>(data), size);
  }
  odp::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(2);
  options.stall_timeout = std::chrono::seconds(1);
  options.total_timeout = std::chrono::seconds(3);
  options.max_body_bytes = 1 << 20;
  options.follow_redirects = false;  // the fuzzer's Location headers go nowhere
  try {
    (void)odp::http_get(server().url("/good"), options);
    (void)odp::http_get(server().url("/fuzz"), options);
  } catch (const odp::HttpError&) {
  }
  return 0;
}
