// Archive extraction: any bytes are refused or extracted, and whatever the
// member names say, nothing is written outside the destination and no link
// is made inside it.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/errors.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/server/archive_extraction.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace {

// One sandbox per fuzzing process: the archive and the destination sit in
// it, so a member escaping the destination shows up as a stray entry.
struct Sandbox {
  fs::path path = fs::temp_directory_path() / ("odp-archive-fuzz-" + std::to_string(::getpid()));
  Sandbox() { fs::create_directories(path); }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
};

const fs::path& sandbox() {
  static const Sandbox made;
  return made.path;
}

void check_tree(const fs::path& sandbox_path, const fs::path& archive,
                const fs::path& destination) {
  for (const auto& entry : fs::directory_iterator(sandbox_path)) {
    if (entry.path() != archive && entry.path() != destination) std::abort();
  }
  if (!fs::exists(destination)) return;
  for (const auto& entry : fs::recursive_directory_iterator(destination)) {
    if (entry.is_symlink() || (!entry.is_regular_file() && !entry.is_directory())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  const fs::path& root = sandbox();
  const fs::path archive = root / "input.archive";
  const fs::path destination = root / "out";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const odp::platform::server::ArchiveLimits limits{.max_members = 256,
                                                    .max_total_bytes = 4u * 1024 * 1024};
  try {
    odp::platform::server::extract_archive(archive, destination, limits);
  } catch (const odp::Error&) {
    // Refused: an unreadable archive or a cap passed.
  }
  check_tree(root, archive, destination);
  fs::remove_all(destination);
  fs::remove(archive);
  return 0;
}
