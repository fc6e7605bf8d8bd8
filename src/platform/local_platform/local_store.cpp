/*
 * Keeps the local platform's state as files under one root. Actions, faults and fixed responses
 * are read afresh on every call, so edits take effect at once; item lists come through
 * item_files_. One mutex serialises the read-pop-write of faults.json, another the record appends.
 * Objects are written to a temporary file and renamed into place.
 */
#include "platform/local_platform/local_store.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/json_writer.hpp"
#include "core/paths.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::platform {
namespace {

// A missing path or a directory reads as absent without throwing; errors from reading a file that
// exists are not caught here.
std::optional<Json> read_json_if_file(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  return read_json_file(path);
}

}  // namespace

LocalStore::LocalStore(std::string root) : root_(std::move(root)) {
  if (root_.empty()) throw ValueError("the local platform needs a root folder");
  fs::create_directories(objects_folder());
}

std::string LocalStore::objects_folder() const {
  return path_join({root_, "objects"});
}

// Pops under the lock, so two requests never get the same status: with {"GET /x": [503, 500]} the
// first call gets 503, the second 500, later ones nothing. The entry is removed before its type is
// checked, so a non-integer is dropped and raises ValueError.
std::optional<int> LocalStore::take_fault(const std::string& key) {
  std::lock_guard lock(faults_mutex_);
  const std::string path = path_join({root_, "faults.json"});
  auto faults = read_json_if_file(path);
  if (!faults || !faults->is_object()) return std::nullopt;
  auto found = faults->find(key);
  if (found == faults->end() || !found->is_array() || found->empty()) return std::nullopt;
  const Json status = found->front();
  found->erase(found->begin());
  write_json_file(path, *faults);
  if (!status.is_number_integer())
    throw ValueError("faults.json holds a status that is not a number");
  return status.get<int>();
}

// The line is built outside the lock and written whole under it, so concurrent records never
// interleave.
void LocalStore::append_record(const std::string& file_name, const Json& record) {
  const std::string line = dump_json(record) + "\n";
  std::lock_guard lock(records_mutex_);
  std::ofstream out(path_join({root_, file_name}), std::ios::app | std::ios::binary);
  out << line;
  if (!out) throw IoError("cannot append to " + file_name);
}

std::optional<Json> LocalStore::read_action(const std::string& action_id) const {
  if (!is_safe_component(action_id)) return std::nullopt;
  return read_json_if_file(safe_join(root_, {"actions", action_id + ".json"}));
}

// Unsafe ids and missing files give nullptr; a file holding anything but an array raises Error.
std::shared_ptr<const Json> LocalStore::read_items(const std::string& dataset_id,
                                                   const std::string& version, bool video) {
  if (!is_safe_component(dataset_id) || !is_safe_component(version)) return nullptr;
  const std::string folder = safe_join(root_, {"datasets", dataset_id, version});
  std::shared_ptr<const Json> items;
  if (video) items = item_files_.load(path_join({folder, "video_items.json"}));
  if (!items) items = item_files_.load(path_join({folder, "items.json"}));
  if (items && !items->is_array())
    throw Error("the items file of " + dataset_id + " holds no list");
  return items;
}

// Only all-upper-case methods map to a folder; leading slashes are stripped, so POST /v1/jobs
// reads responses/POST/v1/jobs.json, and a path escaping that folder reads as absent.
std::optional<Json> LocalStore::fixed_response(const std::string& method,
                                               const std::string& path) const {
  if (method.empty() || !std::all_of(method.begin(), method.end(),
                                     [](unsigned char c) { return std::isupper(c) != 0; })) {
    return std::nullopt;
  }
  std::string relative = path;
  while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
  if (relative.empty()) return std::nullopt;
  try {
    return read_json_if_file(
        safe_join_relative(path_join({root_, "responses", method}), relative + ".json"));
  } catch (const ValueError&) {
    return std::nullopt;
  }
}

std::optional<std::string> LocalStore::read_file(const std::string& path) const {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  // Opened at the end so tellg gives the size, then one read fills the buffer.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in) return std::nullopt;
  return bytes;
}

void LocalStore::write_object(const std::string& path, const std::string& bytes) {
  fs::create_directories(path_dirname(path));
  // The random suffix keeps concurrent PUTs of one path apart, and the object appears under its
  // name only once fully written.
  const std::string temporary = path + ".part-" + random_hex(8);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw IoError("cannot write object " + path);
    }
  }
  fs::rename(temporary, path);
}

}  // namespace orvane_data_processing::platform
