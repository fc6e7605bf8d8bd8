#pragma once
// Large annotation text files read line by line, never whole: a file of
// millions of lines costs one buffer, not its size. The rules are those of
// annotation_text.hpp: a leading byte-order mark skipped, lines ending at
// "\n", "\r" or "\r\n", UTF-8 required (checked line by line, so the lines
// before a bad one are already delivered).

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace orvane_data_processing::format_readers {

class LineReader {
 public:
  // FileNotFoundError when nothing is at `path`; IoError when it cannot be
  // opened for reading (a folder, no permission).
  explicit LineReader(const std::string& path);

  // The next line without its line end, valid until the next call; false at
  // the end of the file. ValueError for a line that is not UTF-8 (the
  // decoder's message, the position counted from the file's start), IoError
  // when reading fails.
  bool next(std::string_view& line);

 private:
  // Reads more bytes behind the unread part; false at the end of the file.
  bool fill();

  struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::string path_;
  std::string buffer_;
  std::size_t begin_ = 0;     // first unread byte
  std::size_t end_ = 0;       // one past the last byte read
  std::size_t consumed_ = 0;  // bytes of the file before buffer_[0]
  bool at_eof_ = false;
  bool at_start_ = true;
};

}  // namespace orvane_data_processing::format_readers
