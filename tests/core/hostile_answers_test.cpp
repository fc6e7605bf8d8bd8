// Answers a hostile or broken peer may send, each on the thread's connection
// after a good transfer: every one ends in an answer or an HttpError, within
// a bound, and never in a crash (the suite runs under the asan preset too).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "support/raw_http_server.hpp"

namespace odp = orvane_data_processing;
using odp::testing::RawConnection;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kGood = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// A body of `chunks` pieces of `size` bytes, one every `gap`.
bool trickle(RawConnection& connection, int chunks, std::size_t size,
             std::chrono::milliseconds gap) {
  if (!connection.send("HTTP/1.1 200 OK\r\nContent-Length: " +
                       std::to_string(static_cast<std::size_t>(chunks) * size) + "\r\n\r\n")) {
    return false;
  }
  for (int i = 0; i < chunks; ++i) {
    if (!connection.pause(gap) || !connection.send(std::string(size, 'x'))) return false;
  }
  return true;
}

// An answer sent whole, after which the connection closes.
std::function<bool(RawConnection&)> sends(std::string bytes) {
  return [bytes = std::move(bytes)](RawConnection& c) {
    c.send(bytes);
    return false;
  };
}

// Takes the request (and a body) and never answers.
bool stay_silent(RawConnection& c) {
  while (c.pause(100ms)) {
  }
  return false;
}

struct HostileAnswer {
  const char* name;
  std::function<bool(RawConnection&)> answer;  // returns whether to keep the connection
  odp::HttpOptions options;
  std::optional<std::string> expected_body;  // nullopt: an HttpError is expected
  bool transient = true;                     // for an expected error
  std::chrono::milliseconds bound;
};

// libcurl averages the speed over its last few seconds: a rule of 10 kB/s
// sees a stall at once, where 1 B/s would wait for a burst to age out.
odp::HttpOptions stall_rule(std::chrono::milliseconds stall) {
  odp::HttpOptions options;
  options.stall_timeout = stall;
  options.min_bytes_per_second = 10'000;
  return options;
}

TEST(HostileAnswers, EndInAnAnswerOrAnErrorWithinABound) {
  const odp::HttpOptions defaults;
  const HostileAnswer rows[] = {
      {"folded header line right after the status line",
       sends("HTTP/1.1 200 OK\r\n folded: x\r\nContent-Length: 2\r\n\r\nok"), defaults,
       std::nullopt, true, 5s},
      {"folded header line after an ordinary header",
       sends("HTTP/1.1 200 OK\r\nX-A: 1\r\n\tmore\r\nContent-Length: 2\r\n\r\nok"), defaults, "ok",
       true, 5s},
      {"interim 1xx replies that never end",
       [](RawConnection& c) {
         while (c.send("HTTP/1.1 102 Processing\r\n\r\n") && c.pause(100ms)) {
         }
         return false;
       },
       stall_rule(1s), std::nullopt, true, 5s},
      {"a body that stops flowing",
       [](RawConnection& c) {
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
         return stay_silent(c);
       },
       stall_rule(1s), std::nullopt, true, 5s},
      {"no answer at all after the request", stay_silent, stall_rule(1s), std::nullopt, true, 5s},
      {"a body that flows slowly but steadily well past the stall bound",
       [](RawConnection& c) { return trickle(c, 25, 4096, 100ms); }, stall_rule(1s),
       std::string(25 * 4096, 'x'), true, 8s},
      {"a header section larger than the client takes",
       [](RawConnection& c) {
         c.send("HTTP/1.1 200 OK\r\n");
         for (int i = 0; i < 4096 && c.send("X-Big: " + std::string(1000, 'b') + "\r\n"); ++i) {
         }
         return false;
       },
       defaults, std::nullopt, true, 5s},
      {"a body longer than its Content-Length says, then the connection closes",
       sends("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA"), defaults, "ok", true, 5s},
      {"a connection closed in the middle of the body",
       sends("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), defaults, std::nullopt, true, 5s},
      {"a chunked body with a broken chunk size",
       sends("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n"),
       defaults, std::nullopt, true, 5s},
      {"a redirect to a refused scheme",
       sends("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n"),
       defaults, std::nullopt, false, 5s},
  };

  for (const HostileAnswer& row : rows) {
    SCOPED_TRACE(row.name);
    odp::testing::RawHttpServer server([&](RawConnection& c) {
      if (c.target() == "/good") return c.send(kGood);
      return row.answer(c);
    });
    // An earlier good transfer leaves the thread's connection open.
    ASSERT_EQ(odp::http_get(server.url("/good")).body, "ok");

    const auto started = std::chrono::steady_clock::now();
    try {
      const odp::HttpResponse answer = odp::http_get(server.url("/hostile"), row.options);
      ASSERT_TRUE(row.expected_body) << "an answer where an error was expected";
      EXPECT_EQ(answer.status, 200);
      EXPECT_EQ(answer.body, *row.expected_body);
    } catch (const odp::HttpError& error) {
      ASSERT_FALSE(row.expected_body) << error.what();
      EXPECT_EQ(error.status(), 0);
      EXPECT_EQ(error.is_transient(), row.transient) << error.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, row.bound);

    // The thread goes on to make good transfers afterwards.
    EXPECT_EQ(odp::http_get(server.url("/good")).body, "ok");
  }
}

// Downloads to a file and uploads live by the same stall rule.
TEST(HostileAnswers, DownloadsAndUploadsAreBoundedByTheStallRule) {
  odp::testing::RawHttpServer server([](RawConnection& c) {
    if (c.target() == "/steady") return trickle(c, 20, 4096, 100ms);
    return stay_silent(c);
  });
  const std::string folder = ::testing::TempDir();
  const std::string target = folder + "/steady.bin";
  odp::http_download(server.url("/steady"), target, stall_rule(1s));
  EXPECT_EQ(std::filesystem::file_size(target), 20u * 4096u);
  std::filesystem::remove(target);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(
      odp::http_put_bytes(server.url("/silent"), std::string(5000, 'b'), {}, stall_rule(1s)),
      odp::HttpError);
  EXPECT_THROW(odp::http_download(server.url("/silent"), folder + "/silent.bin", stall_rule(1s)),
               odp::HttpError);
  EXPECT_FALSE(std::filesystem::exists(folder + "/silent.bin"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
}

}  // namespace
