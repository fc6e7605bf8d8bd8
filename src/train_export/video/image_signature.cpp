/*
 * Classifies a file by at most its first twelve bytes, trying the image signatures first and then
 * an HTML start; anything else is unknown.
 */
#include "train_export/video/image_signature.hpp"

#include <algorithm>
#include <fstream>

#include "core/errors.hpp"

namespace orvane_data_processing::train_export {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool has_image_signature(std::string_view header) {
  using namespace std::string_view_literals;
  return starts_with(header, "\xFF\xD8\xFF"sv) || starts_with(header, "\x89PNG\r\n\x1A\n"sv) ||
         starts_with(header, "GIF87a"sv) || starts_with(header, "GIF89a"sv) ||
         (starts_with(header, "RIFF"sv) && header.find("WEBP") != std::string_view::npos) ||
         starts_with(header, "BM"sv);
}

bool looks_like_html(std::string_view header) {
  std::string lowered(header);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  // Only ASCII letters are lowered, and the text must begin the header, so leading spaces or other
  // bytes make the page unknown rather than HTML.
  return starts_with(lowered, "<!doctype") || starts_with(lowered, "<html");
}

}  // namespace

FileSignature classify_signature(std::string_view header) {
  // Longer input is cut to the same twelve bytes that are read from disk, so a marker further in
  // cannot count.
  header = header.substr(0, kSignatureBytes);
  if (has_image_signature(header)) return FileSignature::image;
  if (looks_like_html(header)) return FileSignature::html;
  return FileSignature::unknown;
}

std::string read_signature_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw IoError("cannot open " + path + " for reading");
  std::string header(kSignatureBytes, '\0');
  file.read(header.data(), static_cast<std::streamsize>(header.size()));
  // gcount shrinks the buffer to what was actually read, so an empty file yields an empty header
  // that classifies as unknown.
  header.resize(static_cast<std::size_t>(file.gcount()));
  return header;
}

}  // namespace orvane_data_processing::train_export
