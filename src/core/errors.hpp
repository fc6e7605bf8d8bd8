#pragma once
// The error family of the service. `what()` carries the text that log lines
// and status updates show, in the forms the service has always used.

#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane_data_processing {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ValueError : public Error {
 public:
  using Error::Error;
};

class TypeError : public Error {
 public:
  using Error::Error;
};

// A missing key; `what()` is the key quoted: 'dataset_id'.
class KeyError : public Error {
 public:
  explicit KeyError(std::string_view key);
  const std::string& key() const noexcept { return key_; }

 private:
  std::string key_;
};

class IndexError : public Error {
 public:
  using Error::Error;
};

// An input/output failure on a local file or folder.
class IoError : public Error {
 public:
  using Error::Error;
};

// `what()`: "[Errno 2] No such file or directory: 'path'".
class FileNotFoundError : public IoError {
 public:
  explicit FileNotFoundError(std::string_view path);
};

// A failed HTTP exchange. status() is 0 for transport failures (connection,
// time-out, refused URL or scheme); the URL in what() is always redacted.
class HttpError : public Error {
 public:
  enum class Retry { by_status, never };

  // By default connection failures, time-outs and 5xx answers are worth
  // another attempt; Retry::never marks a failure that would only repeat
  // (a refused URL, a body that cannot be sent again, a local file error).
  HttpError(long status, const std::string& message, Retry retry = Retry::by_status)
      : Error(message), status_(status), retry_(retry) {}
  long status() const noexcept { return status_; }
  bool is_transient() const noexcept {
    return retry_ == Retry::by_status && (status_ == 0 || status_ >= 500);
  }

 private:
  long status_;
  Retry retry_;
};

// Throws TypeError("<what> must be <kind>") unless `ok`. Used where an
// argument arrives as Json but must be of one kind.
void require_type(bool ok, std::string_view what, std::string_view kind);

}  // namespace orvane_data_processing
