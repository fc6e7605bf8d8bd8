#pragma once
// Annotation files as text, read the one way every importer reads them:
//   - the bytes must be UTF-8 throughout: a file that is not fails as a
//     whole, before any of its lines is used (no half-read files);
//   - a leading UTF-8 byte-order mark is skipped (editors on Windows write
//     one; it is never part of the first name, id or line);
//   - lines end at "\n", "\r" or "\r\n" (universal newlines);
//   - fields are split, and texts trimmed, at white space as people type
//     it, Unicode spaces included.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_data_processing::format_readers {

class AnnotationText {
 public:
  // Reads the whole file at `path`. FileNotFoundError when nothing is there;
  // IoError when it cannot be read (a folder, no permission); ValueError
  // ("'utf-8' codec can't decode byte 0xff in position 12: invalid start
  // byte") when its bytes are not UTF-8. `padding` zero bytes follow the
  // text in memory, for parsers that read past the end (simdjson needs 64).
  static AnnotationText read(const std::string& path, std::size_t padding = 0);

  // The same checks over bytes already in memory (tests, fuzzing).
  static AnnotationText from_bytes(std::string_view bytes, std::size_t padding = 0);

  // The text without its byte-order mark; `padding` zero bytes follow it.
  std::string_view text() const noexcept { return {bytes_.get() + offset_, size_}; }

 private:
  AnnotationText(std::unique_ptr<char[]> bytes, std::size_t size);

  std::unique_ptr<char[]> bytes_;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
};

// Whether a file or folder exists at `path` (a broken link does not).
bool path_exists(const std::string& path);

// `text` with its ASCII letters in lower case (file names compared the way
// importers compare extensions).
std::string ascii_lower(std::string_view text);

// Throws ValueError in the form above when `bytes` are not UTF-8.
void require_utf8(std::string_view bytes);

// The lines of `text`, each without its line end, in order. A line end at
// the very end does not start another line; "" has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// Whether the code point counts as white space (ASCII blanks, the
// information separators 0x1c-0x1f, NEL, NBSP and the Unicode spaces).
bool is_unicode_space(char32_t code_point) noexcept;

// `text` without white space at either end.
std::string_view strip_whitespace(std::string_view text);

// The fields of `text` between runs of white space; none for a blank text.
std::vector<std::string_view> split_whitespace(std::string_view text);

}  // namespace orvane_data_processing::format_readers
