#include "core/http_client.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "core/errors.hpp"
#include "temp_folder.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace {

// The stream is never checked, so a missing file reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives bare file names in directory order; tests compare them against exact vectors, so any
// leftover temporary file also fails a test.
std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// "labelbox image bytes " 20 times, gzip- and zlib-compressed, and a gzip
// stream whose data is corrupt.
const std::string kPlainBody = [] {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "labelbox image bytes ";
  return text;
}();
// The length is given explicitly because the bytes hold NULs, and without it the view would end at
// the first zero byte.
constexpr std::string_view kGzipBody(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x49\x4c\x4a\xcd\x49\xca\xaf\x50\xc8\xcc\x4d"
    "\x4c\x4f\x55\x48\xaa\x2c\x49\x2d\x56\xc8\x19\x15\x1c\x4c\x82\x00\x75\xcf\xcc\xb9\xa4\x01"
    "\x00\x00",
    46);
constexpr std::string_view kDeflateBody(
    "\x78\x9c\xcb\x49\x4c\x4a\xcd\x49\xca\xaf\x50\xc8\xcc\x4d\x4c\x4f\x55\x48\xaa\x2c\x49\x2d"
    "\x56\xc8\x19\x15\x1c\x4c\x82\x00\xe6\x52\x9c\x7d",
    34);
// Its length is explicit for the same reason.
constexpr std::string_view kBrokenGzipBody("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03garbage!", 18);

struct EncodedBody {
  const char* path;
  const char* encoding;
  std::string_view bytes;
};
// SetUp turns each entry into a route that sends these bytes unchanged, under the named
// Content-Encoding.
constexpr EncodedBody kEncodedBodies[] = {
    {"/gzip", "gzip", kGzipBody},
    {"/deflate", "deflate", kDeflateBody},
    {"/broken-gzip", "gzip", kBrokenGzipBody},
};

// A loopback server with the few answers the client must handle.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Byte i is i*7 cut to a char; for example, i=37 gives 259, which is stored as 3. Because 7
    // and 256 share no factor, every 256-byte span holds every byte value, zero included.
    payload_.resize(20000);
    for (std::size_t i = 0; i < payload_.size(); ++i) payload_[i] = static_cast<char>(i * 7);

    server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      // X-Twice is set twice so that tests can check that repeated headers are joined with ", ".
      res.set_header("X-Custom", "Value");
      res.set_header("X-Twice", "a");
      res.set_header("X-Twice", "b");
      res.set_content("hello", "text/plain");
    });
    server_.Get("/file", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload_, "application/octet-stream");
    });
    server_.Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
      // The provider gets the count of bytes sent so far and writes at most 4096 each call, so
      // 20000 bytes go out as four 4096-byte chunks and one of 3616, then done(), with no
      // Content-Length.
      res.set_chunked_content_provider("application/octet-stream", [this](size_t offset,
                                                                          httplib::DataSink& sink) {
        if (offset >= payload_.size()) {
          sink.done();
        } else {
          sink.write(payload_.data() + offset, std::min<size_t>(4096, payload_.size() - offset));
        }
        return true;
      });
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nope", "text/plain");
    });
    for (const auto& [path, encoding, bytes] : kEncodedBodies) {
      server_.Get(path, [encoding = encoding, bytes = bytes](const httplib::Request& req,
                                                             httplib::Response& res) {
        res.set_header("Content-Encoding", encoding);
        // Echoes the request's Accept-Encoding so tests can see whether the client asked for
        // compression.
        res.set_header("X-Accept-Encoding", req.get_header_value("Accept-Encoding"));
        res.set_content(std::string(bytes), "application/octet-stream");
      });
    }
    server_.Get("/partial", [this](const httplib::Request&, httplib::Response& res) {
      // A success status other than 200, carrying the first 100 bytes.
      res.status = 206;
      res.set_content(payload_.substr(0, 100), "application/octet-stream");
    });
    server_.Get("/empty",
                [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      // set_redirect answers 302 here, which the no-redirect check expects.
      res.set_redirect("/hello");
    });
    server_.Get("/redirect-file",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/file"); });
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      // Points at a non-HTTP scheme, which the client must refuse even as a redirect target.
      res.set_redirect("file:///etc/passwd");
    });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Waits until TearDown sets release_slow_ or 5 s pass, so a client time-out fires first, yet
      // the handler thread still ends on its own.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!release_slow_ && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      res.set_content("late", "text/plain");
    });
    // A header the request lacks comes back as an empty value, which tests use to prove a header
    // was not sent.
    const auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Method", req.method);
      res.set_header("X-Content-Type", req.get_header_value("Content-Type"));
      res.set_header("X-Expect", req.get_header_value("Expect"));
      res.set_header("X-Token", req.get_header_value("X-Token"));
      res.set_content(req.body, "application/octet-stream");
    };
    server_.Put("/echo", echo);
    server_.Post("/echo", echo);
    server_.Delete("/echo", echo);

    // A pre-signed store that moves an upload elsewhere keeps the method.
    server_.Put("/moved", [](const httplib::Request&, httplib::Response& res) {
      // Under 307 the client must repeat the PUT with the same body to /echo.
      res.status = 307;
      res.set_header("Location", "/echo");
    });
    server_.Get("/target/.*", [](const httplib::Request& req, httplib::Response& res) {
      // Returns the raw request target, so tests see exactly how the client encoded the path and
      // query.
      res.set_content(req.target, "text/plain");
    });

    server_.Get("/client-port", [](const httplib::Request& req, httplib::Response& res) {
      // The client's source port identifies the TCP connection it used.
      res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    // Idle kept-alive connections hold the server's stop() for this long.
    server_.set_keep_alive_timeout(1);

    // The chosen port comes back, or a value not above zero on failure.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    // Polls for about 2 s, 1 ms at a time, for the listener thread to start.
    for (int i = 0; i < 2000 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(server_.is_running());
  }

  void TearDown() override {
    // Set before stop() so that a /slow handler still waiting lets its thread end.
    release_slow_ = true;
    server_.stop();
    if (listener_.joinable()) listener_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  httplib::Server server_;
  std::thread listener_;
  int port_ = 0;
  std::string payload_;
  // Atomic because a server thread reads it while the test thread writes it.
  std::atomic<bool> release_slow_{false};
  // Each test gets its own empty folder for downloads.
  odp::testing_support::TempFolder folder_;
};

TEST_F(HttpClientTest, GetReturnsBodyStatusAndLowerCaseHeaders) {
  const auto hello = odp::http_get(url("/hello"));
  EXPECT_EQ(hello.status, 200);
  EXPECT_TRUE(hello.ok());
  EXPECT_EQ(hello.body, "hello");
  ASSERT_TRUE(hello.headers.contains("x-custom"));
  EXPECT_EQ(hello.headers.at("x-custom"), "Value");
  // The two X-Twice values arrive joined in one entry.
  EXPECT_EQ(hello.headers.at("x-twice"), "a, b");

  const auto missing = odp::http_get(url("/missing"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.body, "nope");

  const auto redirected = odp::http_get(url("/redirect"));
  EXPECT_EQ(redirected.status, 200);
  EXPECT_EQ(redirected.body, "hello");
  EXPECT_FALSE(redirected.headers.contains("location"));  // headers of the final answer only

  odp::HttpOptions no_redirects;
  no_redirects.follow_redirects = false;
  // A 302 comes back as an answer, not an error, once following is off.
  EXPECT_EQ(odp::http_get(url("/redirect"), no_redirects).status, 302);
}

TEST_F(HttpClientTest, ConnectionsAreKeptAliveWithinAThread) {
  const auto first = odp::http_get(url("/client-port")).body;
  // Equal ports mean both calls reused one kept-alive connection; another thread has its own
  // connection, so its port differs.
  EXPECT_EQ(odp::http_get(url("/client-port")).body, first);
  std::string other_thread;
  std::thread([&] { other_thread = odp::http_get(url("/client-port")).body; }).join();
  EXPECT_NE(other_thread, first);
}

TEST_F(HttpClientTest, InMemoryBodiesAreCapped) {
  odp::HttpOptions small;
  small.max_body_bytes = 1000;
  // Past the cap the in-memory body is an error, not cut short.
  EXPECT_THROW(odp::http_get(url("/file"), small), odp::HttpError);
  // A cap equal to the body size passes, so the limit is inclusive.
  small.max_body_bytes = payload_.size();
  EXPECT_EQ(odp::http_get(url("/file"), small).body, payload_);
}

TEST_F(HttpClientTest, TruncatedBodiesKeepTheirFirstBytes) {
  odp::HttpOptions head;
  head.truncate_body = true;
  head.max_body_bytes = 1000;
  // With truncate_body the same 1000-byte cap keeps the first bytes and marks the answer instead
  // of throwing.
  const auto cut = odp::http_get(url("/file"), head);
  EXPECT_EQ(cut.status, 200);
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(cut.body, payload_.substr(0, 1000));
  // A body that fits is whole and not marked.
  head.max_body_bytes = payload_.size();
  const auto whole = odp::http_get(url("/file"), head);
  EXPECT_FALSE(whole.truncated);
  EXPECT_EQ(whole.body, payload_);
  // The handle stays usable after a cut transfer.
  EXPECT_EQ(odp::http_get(url("/hello")).body, "hello");
}

TEST_F(HttpClientTest, DownloadLandsOnlyOnSuccess) {
  const std::string destination = folder_.path() + "/image.bin";
  odp::http_download(url("/file"), destination);
  EXPECT_EQ(read_file(destination), payload_);
  // Only the final name exists, so no temporary file was left beside it.
  EXPECT_EQ(folder_entries(folder_.path()), std::vector<std::string>{"image.bin"});

  const std::string failed = folder_.path() + "/missing.bin";
  try {
    // The query holds "secret", and the error text must not show it.
    odp::http_download(url("/missing?sig=secret"), failed);
    ADD_FAILURE() << "a 404 was taken for a download";
  } catch (const odp::HttpError& error) {
    EXPECT_EQ(error.status(), 404);
    EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(failed));
  EXPECT_EQ(folder_entries(folder_.path()), std::vector<std::string>{"image.bin"});
}

TEST_F(HttpClientTest, DownloadsThatAcceptOnly200RefuseOtherSuccesses) {
  odp::HttpOptions only_200;
  only_200.accept_only_status_200 = true;
  // Each case checks that the thrown status is the server's own and that the folder stays empty.
  for (const auto& [path, status] : std::vector<std::pair<std::string, long>>{
           {"/partial", 206}, {"/empty", 204}, {"/missing", 404}}) {
    const std::string destination = folder_.path() + "/video.mp4";
    try {
      odp::http_download(url(path), destination, only_200);
      ADD_FAILURE() << path << " was taken for a download";
    } catch (const odp::HttpError& error) {
      EXPECT_EQ(error.status(), status) << path;
    }
    EXPECT_TRUE(folder_entries(folder_.path()).empty()) << path;
  }
  // Without the option a 206 is a success; with it a 200 still is.
  odp::http_download(url("/partial"), folder_.path() + "/partial.bin");
  EXPECT_EQ(read_file(folder_.path() + "/partial.bin"), payload_.substr(0, 100));
  // A redirect that ends in a 200 still meets the only-200 rule.
  odp::http_download(url("/redirect-file"), folder_.path() + "/whole.bin", only_200);
  EXPECT_EQ(read_file(folder_.path() + "/whole.bin"), payload_);
}

TEST_F(HttpClientTest, DownloadsPastTheirCapLeaveNothing) {
  odp::HttpOptions capped;
  capped.max_file_bytes = 1000;
  // With a declared length and without one (chunked).
  for (const char* path : {"/file", "/chunked"}) {
    const std::string destination = folder_.path() + "/capped.bin";
    // The file cap fails as an IoError, whether the length is known ahead or found while the data
    // is streamed.
    EXPECT_THROW(odp::http_download(url(path), destination, capped), odp::IoError) << path;
    EXPECT_TRUE(folder_entries(folder_.path()).empty()) << path;
  }
  capped.max_file_bytes = payload_.size();
  // A chunked body of exactly the cap's size is accepted.
  odp::http_download(url("/chunked"), folder_.path() + "/whole.bin", capped);
  EXPECT_EQ(read_file(folder_.path() + "/whole.bin"), payload_);
}

TEST_F(HttpClientTest, EncodedBodiesAreDecodedOnlyWhenAskedFor) {
  odp::HttpOptions decoding;
  decoding.decode_content = true;
  for (const char* path : {"/gzip", "/deflate"}) {
    SCOPED_TRACE(path);
    const std::string destination = folder_.path() + "/decoded.bin";
    odp::http_download(url(path), destination, decoding);
    EXPECT_EQ(read_file(destination), kPlainBody);
    const odp::HttpResponse answer = odp::http_get(url(path), decoding);
    EXPECT_EQ(answer.body, kPlainBody);
    // When decoding is on, the client asks for both encodings.
    EXPECT_EQ(answer.headers.at("x-accept-encoding"), "gzip, deflate");
    // Without the option the bytes arrive as sent, and nothing is asked for.
    const odp::HttpResponse raw = odp::http_get(url(path));
    EXPECT_NE(raw.body, kPlainBody);
    EXPECT_EQ(raw.headers.at("x-accept-encoding"), "");
  }
  const std::string broken = folder_.path() + "/broken.bin";
  try {
    odp::http_download(url("/broken-gzip"), broken, decoding);
    ADD_FAILURE() << "a corrupt gzip body was taken";
  } catch (const odp::HttpError& error) {
    // Corrupt content is not transient, since a retry would fetch the same bytes.
    EXPECT_FALSE(error.is_transient()) << error.what();
  }
  EXPECT_FALSE(fs::exists(broken));
  EXPECT_EQ(folder_entries(folder_.path()), std::vector<std::string>{"decoded.bin"});
}

TEST_F(HttpClientTest, TransportFailuresAreStatusZeroAndLeaveNothing) {
  const std::string destination = folder_.path() + "/slow.bin";
  odp::HttpOptions quick;
  // 200 ms total while the handler holds for up to 5 s, so the time-out must fire.
  quick.total_timeout = std::chrono::milliseconds(200);
  try {
    odp::http_download(url("/slow?token=secret"), destination, quick);
    ADD_FAILURE() << "the time-out did not fire";
  } catch (const odp::HttpError& error) {
    EXPECT_EQ(error.status(), 0);
    EXPECT_TRUE(error.is_transient());
    EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
  }
  EXPECT_TRUE(folder_entries(folder_.path()).empty());
  EXPECT_THROW(odp::http_get(url("/slow"), quick), odp::HttpError);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
  // Three other schemes and a text with no scheme at all.
  for (const std::string refused :
       {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://h/", "no-scheme/at/all"}) {
    try {
      odp::http_get(refused);
      ADD_FAILURE() << refused;
    } catch (const odp::HttpError& error) {
      EXPECT_EQ(error.status(), 0);
    }
    EXPECT_THROW(odp::http_download(refused, folder_.path() + "/x"), odp::HttpError);
  }
  // Redirects are held to the same rule.
  EXPECT_THROW(odp::http_get(url("/to-file")), odp::HttpError);
  // Nothing reached the folder from any refused download.
  EXPECT_TRUE(folder_entries(folder_.path()).empty());
}

TEST_F(HttpClientTest, PutSendsFilesAndBytesExactly) {
  const std::string path = folder_.path() + "/upload.bin";
  std::ofstream(path, std::ios::binary) << payload_;
  const auto from_file = odp::http_put_file(url("/echo"), path, {{"X-Token", "abc"}});
  EXPECT_EQ(from_file.status, 200);
  EXPECT_EQ(from_file.body, payload_);
  EXPECT_EQ(from_file.headers.at("x-method"), "PUT");
  EXPECT_EQ(from_file.headers.at("x-token"), "abc");
  EXPECT_EQ(from_file.headers.at("x-expect"), "");  // no 100-continue round trip

  const auto from_bytes =
      odp::http_put_bytes(url("/echo"), "raw bytes", {{"Content-Type", "image/jpeg"}});
  EXPECT_EQ(from_bytes.body, "raw bytes");
  EXPECT_EQ(from_bytes.headers.at("x-content-type"), "image/jpeg");
  // An empty body is sent and echoed as empty.
  EXPECT_EQ(odp::http_put_bytes(url("/echo"), "").body, "");

  // A missing source file fails as FileNotFoundError, not as an HTTP failure.
  EXPECT_THROW(odp::http_put_file(url("/echo"), folder_.path() + "/absent"),
               odp::FileNotFoundError);
}

TEST_F(HttpClientTest, RedirectedUploadsSendTheirBodyAgain) {
  const std::string path = folder_.path() + "/upload.bin";
  std::ofstream(path, std::ios::binary) << payload_;
  const auto from_file = odp::http_put_file(url("/moved"), path);
  EXPECT_EQ(from_file.status, 200);
  // The body came back whole, so it was sent again to the 307 target.
  EXPECT_EQ(from_file.body, payload_);
  const auto from_bytes = odp::http_put_bytes(url("/moved"), "raw bytes");
  EXPECT_EQ(from_bytes.status, 200);
  EXPECT_EQ(from_bytes.body, "raw bytes");
  EXPECT_EQ(from_bytes.headers.at("x-method"), "PUT");
}

TEST_F(HttpClientTest, CharactersAUrlMayNotHoldAreEncodedOnce) {
  // Spaces, quotes and UTF-8 bytes get percent-encoded; an existing %20 is kept, and a bare %
  // becomes %25.
  EXPECT_EQ(odp::http_get(url("/target/a b/c\"d\xc3\xa9.jpg?q=x y")).body,
            "/target/a%20b/c%22d%C3%A9.jpg?q=x%20y");
  EXPECT_EQ(odp::http_get(url("/target/a%20b")).body, "/target/a%20b");  // kept, not doubled
  EXPECT_EQ(odp::http_get(url("/target/100%")).body, "/target/100%25");

  // What stays refused fails at once, and not as a failure worth retrying.
  for (const std::string& refused :
       {std::string("http://exa mple.com/x"), std::string("http://")}) {
    // A host with a space and a URL with no host fail at once, with status 0, and are not
    // transient.
    try {
      odp::http_get(refused);
      ADD_FAILURE() << refused;
    } catch (const odp::HttpError& error) {
      EXPECT_EQ(error.status(), 0);
      EXPECT_FALSE(error.is_transient()) << error.what();
    }
  }
}

TEST_F(HttpClientTest, GenericRequests) {
  const auto posted = odp::http_request("POST", url("/echo"), R"({"a": 1})",
                                        {{"Content-Type", "application/json"}});
  // The JSON body travels unchanged along with the named Content-Type.
  EXPECT_EQ(posted.body, R"({"a": 1})");
  EXPECT_EQ(posted.headers.at("x-content-type"), "application/json");
  // Without a named type the body goes out without a made-up form type.
  EXPECT_EQ(odp::http_request("PUT", url("/echo"), "x").headers.at("x-content-type"), "");
  EXPECT_EQ(odp::http_request("DELETE", url("/echo")).headers.at("x-method"), "DELETE");

  // CR LF inside the method or a header value would add a header line, so both are refused with
  // ValueError.
  EXPECT_THROW(odp::http_request("GET\r\nX: y", url("/echo")), odp::ValueError);
  EXPECT_THROW(odp::http_request("POST", url("/echo"), "", {{"X-A", "1\r\nX-B: 2"}}),
               odp::ValueError);
}

TEST(UrlText, EncodeKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(odp::url_encode("aZ09-._~"), "aZ09-._~");
  // Everything other than letters, digits and -._~ is encoded, including / ? = and &.
  EXPECT_EQ(odp::url_encode("a b/c?d=e&f\xc3\xa9"), "a%20b%2Fc%3Fd%3De%26f%C3%A9");
  EXPECT_EQ(odp::url_encode(""), "");
}

TEST(UrlText, EncodingAWholeUrlKeepsReservedCharactersAndEscapes) {
  // Reserved delimiters and credentials are kept, and so are valid escapes, as in the second case.
  // The fourth case shows that one bare % makes every % encoded: 50%25/100% becomes
  // 50%2525/100%25. The loop encodes each expected output again to prove a second pass changes
  // nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"https://h/a b/c.jpg?x=1&y=a b#f", "https://h/a%20b/c.jpg?x=1&y=a%20b#f"},
      {"https://h/a%20b", "https://h/a%20b"},
      {"https://h/100%", "https://h/100%25"},
      {"https://h/50%25/100%", "https://h/50%2525/100%25"},
      {"https://h/\x01\x7f{}|\\^`<>\"", "https://h/%01%7F%7B%7D%7C%5C%5E%60%3C%3E%22"},
      {"https://u:p@h:80/[x]!$'()*+,;=~-._", "https://u:p@h:80/[x]!$'()*+,;=~-._"},
      {"https://h/caf\xc3\xa9", "https://h/caf%C3%A9"},
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(odp::encode_url_characters(url), expected) << url;
    EXPECT_EQ(odp::encode_url_characters(expected), expected) << expected;
  }
}

TEST(UrlText, PathIsSplitLikeAStandardParser) {
  // The query and fragment are dropped, no path gives "", relative text is returned whole, any
  // scheme is split, and //h/p yields /p.
  const std::pair<const char*, const char*> cases[] = {
      {"https://h/a/b.jpg?x=1#f", "/a/b.jpg"},
      {"https://user:pw@h:443/a%20b/c", "/a%20b/c"},
      {"https://h", ""},
      {"https://h?x", ""},
      {"a/b/c", "a/b/c"},
      {"/abs/path.png", "/abs/path.png"},
      {"s3://bucket/key/x.jpg", "/key/x.jpg"},
      {"//h/p", "/p"},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(odp::url_path(url), expected) << url;
  // An unclosed IPv6 bracket is refused with ValueError.
  EXPECT_THROW(odp::url_path("http://[::1/x"), odp::ValueError);
}

}  // namespace
