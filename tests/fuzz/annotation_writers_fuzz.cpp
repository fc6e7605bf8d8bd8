// The annotation writers on arbitrary exported items: the first byte picks
// the format, the rest is the item list. Writing ends in files or an error
// of the service's family, never in a crash, and never outside the folder.

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "fuzz/fuzz_support.hpp"
#include "train_export/annotations/process_final_annotations.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 6> kFormats{"yolo",     "mscoco",       "coco",
                                              "kinetics", "mscoco_video", "davis"};

// A private working folder: the writers write relative to the export folder.
const fs::path& work_folder() {
  static const fs::path folder = [] {
    fs::path path =
        fs::temp_directory_path() / ("odp-fuzz-annotations-" + std::to_string(getpid()));
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  odp::fuzzing::silence_logs();
  if (size == 0) return 0;
  const char* format = kFormats[data[0] % kFormats.size()];
  std::optional<odp::Json> parsed = odp::fuzzing::parse_input(data + 1, size - 1);
  if (!parsed) return 0;
  odp::Json items = std::move(*parsed);
  if (!items.is_array()) items = odp::Json::array({items});
  const fs::path export_folder = work_folder() / "export";
  try {
    odp::train_export::process_final_annotations({items}, export_folder.string(), format, "v1.0");
  } catch (const odp::Error&) {
  }
  // Nothing may land beside the export folder.
  for (const auto& entry : fs::directory_iterator(work_folder())) {
    if (entry.path() != export_folder) std::abort();
  }
  fs::remove_all(export_folder);
  return 0;
}
