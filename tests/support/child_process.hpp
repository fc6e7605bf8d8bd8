#pragma once
// A program run by a test, its standard output and error read line by line
// on a thread of their own, so a test can wait for a line with a watchdog.
// The process is killed if the test ends first.
//
//   ChildProcess app(ODP_SOME_APP, {"--root", dir});
//   ASSERT_TRUE(app.wait_for_line("listening on"));
//   app.send_signal(SIGTERM);
//   EXPECT_EQ(app.wait_for_exit(), 0);

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane_data_processing::testing {

class ChildProcess {
 public:
  // Starts `program` with `arguments`; standard output and error both go to
  // the line reader. A program that cannot start fails the test.
  ChildProcess(const std::string& program, std::vector<std::string> arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Whether a line containing `fragment` came within `watchdog`.
  bool wait_for_line(std::string_view fragment,
                     std::chrono::milliseconds watchdog = std::chrono::seconds(30));
  // Every line so far, in order.
  std::vector<std::string> lines() const;

  void send_signal(int signal);
  // The exit status (128 + N after signal N), or nullopt when the program
  // still runs after `watchdog`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds watchdog = std::chrono::seconds(30));

 private:
  void read_lines(int fd);

  pid_t pid_ = -1;
  std::optional<int> status_;
  std::thread reader_;
  mutable std::mutex mutex_;  // guards lines_
  std::condition_variable line_added_;
  std::vector<std::string> lines_;
};

}  // namespace orvane_data_processing::testing
