/*
 * Reads a file through one byte buffer and hands out lines as views into it. The constructor opens
 * the file. next() skips a byte-order mark on its first call, then searches the unread window
 * [begin_, end_) for a line end and calls fill() whenever no complete line is there. fill() slides
 * the unread bytes to the front and adds the slid-off count to consumed_, so error positions stay
 * counted from the file's start. Because fill() moves bytes, a view from next() is only valid
 * until the next call.
 */
#include "format_readers/common/line_reader.hpp"

#include <cerrno>
#include <cstring>

#include "core/errors.hpp"
#include "format_readers/common/annotation_text.hpp"

namespace orvane_data_processing::format_readers {
namespace {

// The starting buffer size; the buffer only grows, by doubling, when a single line does not fit.
constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

// ENOENT gets its own error type; any other code becomes IoError with the system's text and the
// path.
[[noreturn]] void throw_os_error(int error, const std::string& path) {
  if (error == ENOENT) throw FileNotFoundError(path);
  throw IoError("[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": '" + path +
                "'");
}

}  // namespace

LineReader::LineReader(const std::string& path) : path_(path), buffer_(kChunkBytes, '\0') {
  file_.reset(std::fopen(path.c_str(), "rb"));
  if (!file_) throw_os_error(errno, path);
}

bool LineReader::fill() {
  if (at_eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    consumed_ += begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // a line longer than the buffer
  const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_.get());
  if (got == 0) {
    // A zero-byte read with no stream error is the end of the file; at_eof_ then stops any further
    // reads.
    if (std::ferror(file_.get())) throw_os_error(errno, path_);
    at_eof_ = true;
    return false;
  }
  end_ += got;
  return true;
}

bool LineReader::next(std::string_view& line) {
  if (at_start_) {
    // Reads until three bytes are buffered or the file ends, so a mark split across short reads is
    // still recognised.
    while (end_ < kByteOrderMark.size() && fill()) {
    }
    if (std::string_view(buffer_.data(), end_).starts_with(kByteOrderMark)) {
      begin_ = kByteOrderMark.size();
    }
    at_start_ = false;
  }
  for (;;) {
    const char* data = buffer_.data();
    const char* start = data + begin_;
    const std::size_t left = end_ - begin_;
    const void* newline = std::memchr(start, '\n', left);
    const std::size_t search = newline ? static_cast<const char*>(newline) - start : left;
    // The carriage return is searched only before the first newline, so the earlier of the two
    // ends the line: for "ab\rc\n" the line is "ab".
    const void* carriage = std::memchr(start, '\r', search);
    std::size_t length = search;
    std::size_t terminator = newline ? 1 : 0;
    if (carriage != nullptr) {
      length = static_cast<const char*>(carriage) - start;
      terminator = 1;
      // "\r\n" is one line end; at the buffer's end the "\n" may still come.
      if (length + 1 == left && !at_eof_) {
        fill();  // moves the buffer: start over
        continue;
      }
      // For "ab\r\nc" the length is 2 and the terminator 2, so the next line starts at "c".
      if (length + 1 < left && start[length + 1] == '\n') terminator = 2;
    }
    // With no line end in the window, more is read unless the file is over; the remaining bytes
    // then form a last line.
    if (terminator == 0 && !at_eof_) {
      fill();
      continue;
    }
    // Only an empty window at the end of the file ends the reading; a final line without a line
    // end is still returned.
    if (terminator == 0 && left == 0) return false;
    line = std::string_view(start, length);
    try {
      require_utf8(line);
    } catch (const ValueError& error) {
      throw ValueError(std::string(error.what()) + " (line starting at byte " +
                       std::to_string(consumed_ + begin_) + ")");
    }
    begin_ += length + terminator;
    return true;
  }
}

}  // namespace orvane_data_processing::format_readers
