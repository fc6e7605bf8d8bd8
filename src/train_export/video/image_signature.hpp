#pragma once
// What the first bytes of a downloaded file say it is: one of the known
// image formats (JPEG, PNG, GIF, WebP, BMP), an HTML page saved in an
// image's place (an error or login page), or something else.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane_data_processing::train_export {

enum class FileSignature { image, html, unknown };

// Bytes of a file's start that the signatures need.
inline constexpr std::size_t kSignatureBytes = 12;

FileSignature classify_signature(std::string_view header);

// Up to kSignatureBytes from the start of `path`; IoError when it cannot be
// opened.
std::string read_signature_bytes(const std::string& path);

}  // namespace orvane_data_processing::train_export
