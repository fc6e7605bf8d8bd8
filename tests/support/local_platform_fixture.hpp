#pragma once
// The local platform in-process for a test: a root folder in a TempDir, a
// server on a free loopback port, a Session whose client talks to it, and
// helpers to lay out answers and read the records.
//
//   LocalPlatformFixture platform;
//   platform.write_action("a1", {{"action", "export"}, ...});
//   platform.write_items("ds1", "v1.0", items);
//   auto url = platform.put_object("ds1/img.jpg", make_test_jpeg(32, 24));
//   run_job(platform.session(), "a1");
//   auto updates = platform.status_updates();
//   platform.kafka().bootstrap();   // with the Kafka mock

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "platform/local_platform/local_kafka.hpp"
#include "platform/local_platform/local_platform.hpp"
#include "platform/session.hpp"
#include "support/temp_dir.hpp"

namespace orvane_data_processing::testing {

class LocalPlatformFixture {
 public:
  // With a token, backend paths require it and session() sends it.
  // `worker_threads`: requests served at once (0: the server's default); a
  // slow model stand-in needs one per call in flight.
  explicit LocalPlatformFixture(std::string token = {}, std::size_t worker_threads = 0);

  platform::LocalPlatform& server() { return *server_; }
  // The Kafka mock with its responders (orvane-local-platform --kafka-mock),
  // started on first use.
  platform::LocalKafka& kafka();
  const std::string& root() const;
  std::string base_url() const;
  // A client bound to the server (with the token, if any).
  platform::Session session() const;

  // actions/<id>.json
  void write_action(const std::string& action_id, const Json& action_document);
  // datasets/<id>/<version>/items.json (video_items.json with `video`).
  void write_items(const std::string& dataset_id, const std::string& version, const Json& items,
                   bool video = false);
  // responses/<METHOD>/<path>.json: the whole answer of that backend path.
  void write_response(const std::string& method, const std::string& path, const Json& answer);
  // faults.json, replacing the previous script.
  void set_faults(const Json& faults);

  // Stores objects/<path> and returns its signed-looking URL.
  std::string put_object(const std::string& relative_path, std::string_view bytes);
  std::string object_url(const std::string& relative_path) const;
  // objects/<path> as stored, or nullopt.
  std::optional<std::string> read_object(const std::string& relative_path) const;

  // Parsed records, in order of arrival (empty when none).
  std::vector<Json> status_updates() const;
  std::vector<Json> requests() const;
  std::vector<Json> uploads() const;
  // What the Kafka recorder wrote (published_items.jsonl).
  std::vector<Json> published_items() const;

 private:
  std::vector<Json> read_records(const std::string& file_name) const;

  TempDir temp_;
  std::string token_;
  std::unique_ptr<platform::LocalPlatform> server_;
  std::unique_ptr<platform::LocalKafka> kafka_;  // stops before the server
};

}  // namespace orvane_data_processing::testing
