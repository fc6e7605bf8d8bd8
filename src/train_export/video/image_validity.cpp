/*
 * Decides whether a downloaded frame is usable through steps that each log their reason, delete
 * the file and return nullopt. The file must exist, be non-empty, start with an image signature
 * rather than HTML, decode fully, and measure at least kMinimumSide on each side. Each step has
 * its own catch so that its failure gets a specific message, and the outer catch handles the rest.
 */
#include "train_export/video/image_validity.hpp"

#include <filesystem>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "train_export/video/image_decoding.hpp"
#include "train_export/video/image_signature.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::train_export {
namespace {

// A decodable 9x200 image is still rejected as suspiciously small, while 10x10 passes.
constexpr int kMinimumSide = 10;

void remove_if_present(const std::string& path) {
  if (fs::exists(path)) fs::remove(path);
}

}  // namespace

std::optional<std::string> check_image_validity(const std::string& local_filename,
                                                std::int64_t frame_num) {
  const std::string prefix = frame_prefix(frame_num);
  try {
    if (!fs::exists(local_filename)) {
      odp::log_warning("%s: Downloaded file does not exist at %s", prefix, local_filename);
      // A missing file has nothing to delete, so this is the one failure that leaves the disk
      // untouched.
      return std::nullopt;
    }
    if (fs::file_size(local_filename) == 0) {
      odp::log_warning("%s: Downloaded file is empty", prefix);
      remove_if_present(local_filename);
      return std::nullopt;
    }

    try {
      const FileSignature signature = classify_signature(read_signature_bytes(local_filename));
      if (signature != FileSignature::image) {
        if (signature == FileSignature::html) {
          odp::log_warning("%s: Downloaded HTML instead of image (likely 403/404 error)", prefix);
        } else {
          odp::log_warning("%s: Downloaded file does not have valid image signature", prefix);
        }
        remove_if_present(local_filename);
        return std::nullopt;
      }
    } catch (const std::exception& error) {
      // An IoError from read_signature_bytes lands here, and the file is removed even though it
      // could not be opened.
      odp::log_warning("%s: Could not read file header for validation: %s", prefix, error.what());
      remove_if_present(local_filename);
      return std::nullopt;
    }

    try {
      const ImageDimensions size = image_library_load(local_filename);
      if (size.width <= 0 || size.height <= 0) {
        odp::log_warning("%s: Invalid %s dimensions %dx%d", prefix, kImageLibraryName, size.width,
                         size.height);
        remove_if_present(local_filename);
        return std::nullopt;
      }
      if (size.width < kMinimumSide || size.height < kMinimumSide) {
        odp::log_warning("%s: Suspiciously small dimensions %dx%d", prefix, size.width,
                         size.height);
        remove_if_present(local_filename);
        return std::nullopt;
      }
    } catch (const std::exception& error) {
      odp::log_warning("%s: %s validation failed - %s", prefix, kImageLibraryName, error.what());
      remove_if_present(local_filename);
      return std::nullopt;
    }
    return local_filename;
  } catch (const std::exception& error) {
    odp::log_error("%s: Unexpected error during validation: %s", prefix, error.what());
    std::error_code ignored;
    if (fs::exists(local_filename, ignored)) fs::remove(local_filename, ignored);
    return std::nullopt;
  }
}

}  // namespace orvane_data_processing::train_export
