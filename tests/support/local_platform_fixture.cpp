/*
 * Owns an in-process local platform whose root lies in a temporary folder. It lays out the
 * platform's input files, and reads its record files, directly on disk below that root. Members
 * are destroyed in reverse order: the Kafka mock goes first, then the server, then the folder
 * holding the root.
 */
#include "support/local_platform_fixture.hpp"

#include <filesystem>
#include <fstream>

#include "core/json_writer.hpp"
#include "core/paths.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::testing {

LocalPlatformFixture::LocalPlatformFixture(std::string token, std::size_t worker_threads)
    : token_(std::move(token)) {
  platform::LocalPlatformOptions options;
  // The root is the "platform" folder inside temp_, which exists first because it is declared
  // before server_.
  options.root = temp_.file("platform");
  options.token = token_;
  options.worker_threads = worker_threads;
  server_ = std::make_unique<platform::LocalPlatform>(options);
}

platform::LocalKafka& LocalPlatformFixture::kafka() {
  // Created on the first call and bound to the server; later calls return the same object.
  if (!kafka_) kafka_ = std::make_unique<platform::LocalKafka>(*server_);
  return *kafka_;
}

const std::string& LocalPlatformFixture::root() const {
  return server_->root();
}

std::string LocalPlatformFixture::base_url() const {
  return server_->base_url();
}

platform::Session LocalPlatformFixture::session() const {
  // Each call builds a new client.
  return platform::Session{std::make_shared<platform::RpcClient>(base_url(), token_)};
}

void LocalPlatformFixture::write_action(const std::string& action_id, const Json& action_document) {
  write_file(path_join({root(), "actions", action_id + ".json"}), dump_json(action_document));
}

void LocalPlatformFixture::write_items(const std::string& dataset_id, const std::string& version,
                                       const Json& items, bool video) {
  write_file(path_join({root(), "datasets", dataset_id, version,
                        video ? "video_items.json" : "items.json"}),
             dump_json(items));
}

void LocalPlatformFixture::write_response(const std::string& method, const std::string& path,
                                          const Json& answer) {
  // Leading slashes are dropped, so "GET" with "/api/items" writes responses/GET/api/items.json.
  // An empty path, or one made only of slashes, makes substr throw std::out_of_range.
  const std::string relative = path.substr(path.find_first_not_of('/'));
  write_file(path_join({root(), "responses", method, relative + ".json"}), dump_json(answer));
}

void LocalPlatformFixture::set_faults(const Json& faults) {
  write_file(path_join({root(), "faults.json"}), dump_json(faults));
}

std::string LocalPlatformFixture::put_object(const std::string& relative_path,
                                             std::string_view bytes) {
  write_file(path_join({root(), "objects", relative_path}), bytes);
  return object_url(relative_path);
}

std::string LocalPlatformFixture::object_url(const std::string& relative_path) const {
  return server_->object_url(relative_path);
}

std::optional<std::string> LocalPlatformFixture::read_object(
    const std::string& relative_path) const {
  const std::string path = path_join({root(), "objects", relative_path});
  // A missing object, or a directory at that path, gives nullopt.
  if (!std::filesystem::is_regular_file(path)) return std::nullopt;
  return read_file(path);
}

std::vector<Json> LocalPlatformFixture::status_updates() const {
  return read_records("status_updates.jsonl");
}

std::vector<Json> LocalPlatformFixture::requests() const {
  return read_records("requests.jsonl");
}

std::vector<Json> LocalPlatformFixture::uploads() const {
  return read_records("uploads.jsonl");
}

std::vector<Json> LocalPlatformFixture::published_items() const {
  return read_records("published_items.jsonl");
}

std::vector<Json> LocalPlatformFixture::read_records(const std::string& file_name) const {
  std::vector<Json> records;
  // A file not yet written opens as a failed stream, so nothing is read and the result is empty.
  std::ifstream in(path_join({root(), file_name}));
  std::string line;
  while (std::getline(in, line)) {
    // Each non-empty line is one JSON record, and blank lines are skipped.
    if (!line.empty()) records.push_back(parse_json(line));
  }
  return records;
}

}  // namespace orvane_data_processing::testing
