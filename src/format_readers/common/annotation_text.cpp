/*
 * Loads annotation files into owned, zero-padded byte buffers and checks that every byte is UTF-8
 * before the text is used. It also splits lines and white-space fields by decoding code points.
 * read_file_bytes reads the whole file through a POSIX descriptor and grows its buffer when the
 * file turns out longer than fstat said. The constructor validates the bytes, then hides a leading
 * byte-order mark by moving its offset. The split helpers return views into the caller's text,
 * which must outlive them.
 */
#include "format_readers/common/annotation_text.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "format_readers/common/large_buffers.hpp"

namespace orvane_data_processing::format_readers {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void throw_os_error(int error, const std::string& path) {
  // A missing path and a missing folder in the path both become FileNotFoundError. Any other errno
  // becomes an IoError that carries the code and its message.
  if (error == ENOENT || error == ENOTDIR) throw FileNotFoundError(path);
  throw IoError(fmt::format("[Errno {}] {}: '{}'", error, std::strerror(error), path));
}

// Owns a file descriptor for the length of one read.
class FileDescriptor {
 public:
  explicit FileDescriptor(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    if (fd_ < 0) throw_os_error(errno, path);
  }
  // The constructor throws before an object exists when open fails, so a negative descriptor never
  // reaches close.
  ~FileDescriptor() { ::close(fd_); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// The whole file, followed by `padding` zero bytes; sets `size`.
std::unique_ptr<char[]> read_file_bytes(const std::string& path, std::size_t padding,
                                        std::size_t& size) {
  const FileDescriptor file(path);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) throw_os_error(errno, path);
  // open with O_RDONLY accepts a folder, so a folder is refused here as EISDIR rather than failing
  // later at read.
  if (S_ISDIR(status.st_mode)) throw_os_error(EISDIR, path);

  // Only a regular file's size is trusted as a first guess, and pipes or devices start at zero.
  // The floor of 4096 keeps capacity nonzero, so doubling always grows it.
  std::size_t capacity = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;
  capacity = std::max<std::size_t>(capacity, 4096);
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity + padding);
  advise_huge_pages(bytes.get(), capacity + padding);
  size = 0;
  for (;;) {
    // The buffer doubles whenever it is full. A file that exactly fills it, say 4096 bytes, is
    // doubled once more before the read that returns 0 and ends the loop.
    if (size == capacity) {
      // The file grew, or its size was unknown: make room and go on.
      const std::size_t larger = capacity * 2;
      auto grown = std::make_unique_for_overwrite<char[]>(larger + padding);
      advise_huge_pages(grown.get(), larger + padding);
      std::memcpy(grown.get(), bytes.get(), size);
      bytes = std::move(grown);
      capacity = larger;
    }
    const ssize_t got = ::read(file.get(), bytes.get() + size, capacity - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno, path);
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  // The zeros start right after the bytes actually read, not after capacity, so the padding
  // follows the text directly.
  std::memset(bytes.get() + size, 0, padding);
  return bytes;
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xc0u) == 0x80u;
}

// Why the sequence at `position` is not UTF-8, in the decoder's words.
std::string decode_failure(std::string_view bytes, std::size_t position) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + position;
  const std::size_t left = bytes.size() - position;
  const unsigned lead = p[0];
  std::string reason = "invalid start byte";
  // Only leads 0xc2 to 0xf4 can start a sequence; anything else is an invalid start. Counting the
  // continuation bytes present shows whether the input ran out. For example, e2 82 at the very end
  // needs 3 bytes, but present reaches 2, which equals left, so the reason is unexpected end of
  // data.
  if (lead >= 0xc2 && lead <= 0xf4) {
    const std::size_t length = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    std::size_t present = 1;
    while (present < length && present < left && is_continuation(p[present])) ++present;
    reason = present == left && present < length ? "unexpected end of data"
                                                 : "invalid continuation byte";
  }
  return fmt::format("'utf-8' codec can't decode byte 0x{:02x} in position {}: {}", lead, position,
                     reason);
}

// The position of the first byte that does not start a valid sequence.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const auto* p = begin;
  while (p < end) {
    // ASCII runs, eight bytes at a time: annotation files are mostly ASCII.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080ull) != 0) break;
      p += 8;
    }
    if (p == end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    unsigned code = 0;
    const std::size_t length = core_detail::decode_utf8(p, end, code);
    // A length of 0 marks an invalid sequence; its first byte's position is what decode_failure
    // then explains.
    if (length == 0) return static_cast<std::size_t>(p - begin);
    p += length;
  }
  return std::nullopt;
}

// The code point at `pos` and its length in bytes (1 for a byte that is not
// UTF-8, taken as no space).
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  // An invalid byte maps to U+FFFD with length 1. That code point is not white space, so stray
  // bytes count as field text and the scan moves on one byte.
  if (*p < 0x80) return {*p, 1};
  unsigned code = 0;
  const std::size_t length = core_detail::decode_utf8(
      p, reinterpret_cast<const unsigned char*>(text.data()) + text.size(), code);
  if (length == 0) return {0xfffd, 1};
  return {code, length};
}

}  // namespace

AnnotationText::AnnotationText(std::unique_ptr<char[]> bytes, std::size_t size)
    : bytes_(std::move(bytes)), size_(size) {
  const std::string_view all(bytes_.get(), size_);
  // The whole buffer, byte-order mark included, is checked before the mark is skipped. size_ then
  // shrinks by three so text() leaves the mark out.
  require_utf8(all);
  if (all.starts_with(kByteOrderMark)) {
    offset_ = kByteOrderMark.size();
    size_ -= kByteOrderMark.size();
  }
}

AnnotationText AnnotationText::read(const std::string& path, std::size_t padding) {
  std::size_t size = 0;
  auto bytes = read_file_bytes(path, padding, size);
  return AnnotationText(std::move(bytes), size);
}

AnnotationText AnnotationText::from_bytes(std::string_view bytes, std::size_t padding) {
  auto copy = std::make_unique_for_overwrite<char[]>(bytes.size() + padding);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  std::memset(copy.get() + bytes.size(), 0, padding);
  // The constructor gets the input's own size, so it checks exactly the given bytes and none of
  // the padding.
  return AnnotationText(std::move(copy), bytes.size());
}

bool path_exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

void require_utf8(std::string_view bytes) {
  if (const auto position = first_invalid_utf8(bytes)) {
    throw ValueError(decode_failure(bytes, *position));
  }
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    // A carriage return directly followed by a newline is a single line end. For example,
    // "a\r\nb\n" gives a and b, and "a\n\nb" gives a, an empty line and b.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

bool is_unicode_space(char32_t c) noexcept {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20);
  return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 ||
         c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

std::string_view strip_whitespace(std::string_view text) {
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
  // begin marks the first non-space code point and end the byte after the last one. An all-space
  // text returns an empty view at its start.
  for (std::size_t pos = 0; pos < text.size();) {
    const auto [code, length] = code_point_at(text, pos);
    if (!is_unicode_space(code)) {
      if (begin == std::string_view::npos) begin = pos;
      end = pos + length;
    }
    pos += length;
  }
  if (begin == std::string_view::npos) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  std::size_t field_start = std::string_view::npos;
  while (pos < text.size()) {
    const auto [code, length] = code_point_at(text, pos);
    // A run of spaces closes at most one field, so "a  b" gives two fields with no empty one
    // between them.
    if (is_unicode_space(code)) {
      if (field_start != std::string_view::npos) {
        fields.push_back(text.substr(field_start, pos - field_start));
        field_start = std::string_view::npos;
      }
    } else if (field_start == std::string_view::npos) {
      field_start = pos;
    }
    pos += length;
  }
  if (field_start != std::string_view::npos) fields.push_back(text.substr(field_start));
  return fields;
}

}  // namespace orvane_data_processing::format_readers
