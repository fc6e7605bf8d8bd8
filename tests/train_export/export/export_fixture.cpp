/*
 * For each test, the fixture moves the process's working folder to a fresh temp folder and moves
 * it back afterwards, so relative export folders land there. Helpers store objects or test images
 * on the local platform, read them back, and list the files written under a folder.
 */
#include "export_fixture.hpp"

#include <algorithm>
#include <filesystem>

#include "support/test_media.hpp"

namespace fs = std::filesystem;

namespace orvane_data_processing::testing {

// The old folder is recorded in the initializer, before the body changes the working folder.
ExportFixture::ExportFixture() : previous_directory_(fs::current_path().string()) {
  fs::current_path(work_.path());
}

ExportFixture::~ExportFixture() {
  fs::current_path(previous_directory_);
}

std::string ExportFixture::put_object(const std::string& relative_path, const std::string& bytes) {
  return platform_.put_object(relative_path, bytes);
}

std::string ExportFixture::put_image(const std::string& relative_path, std::uint32_t seed) {
  // A .png extension picks PNG; any other name gets a JPEG.
  const bool png = fs::path(relative_path).extension() == ".png";
  return put_object(relative_path,
                    png ? make_test_png(16, 12, seed) : make_test_jpeg(16, 12, seed));
}

std::string ExportFixture::object_bytes(const std::string& relative_path) const {
  // value() throws when the object is absent.
  return platform_.read_object(relative_path).value();
}

std::vector<std::string> ExportFixture::files_under(const std::string& folder) {
  std::vector<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Directories are skipped, and paths are made relative to folder before sorting.
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace orvane_data_processing::testing
