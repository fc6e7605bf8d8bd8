/*
 * Runs a program with its standard output and error joined into one pipe, and collects that output
 * line by line on a reader thread. The reader adds to lines_ under mutex_ and signals line_added_,
 * which wait_for_line waits on. wait_for_exit reaps the status by polling, and the destructor
 * kills and reaps a process still running before it joins the reader.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace odp = orvane_data_processing;

namespace orvane_data_processing::testing {

ChildProcess::ChildProcess(const std::string& program, std::vector<std::string> arguments) {
  // Close-on-exec: the program gets the write end only as its output, and no
  // other program started meanwhile keeps the pipe open.
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe for " << program;
    // No reader thread starts on this path and pid_ stays -1, so the destructor neither kills nor
    // joins.
    return;
  }
  // The dup2 copies on descriptors 1 and 2 do not carry close-on-exec, so they survive exec while
  // the original write end closes.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  // The program name becomes argv[0]. argv points into `arguments`, which must outlive
  // posix_spawn.
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start " << program;
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  reader_ = std::thread([this, fd = pipe_ends[0]] { read_lines(fd); });
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) reader_.join();  // the pipe ends with the process
}

void ChildProcess::read_lines(int fd) {
  std::FILE* output = ::fdopen(fd, "r");
  if (output == nullptr) {
    ::close(fd);
    return;
  }
  std::string line;
  for (int c = std::fgetc(output); c != EOF; c = std::fgetc(output)) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    }
    // A moved-from string is in an unspecified state, so it is cleared before the next line.
    line.clear();
    line_added_.notify_all();
  }
  std::fclose(output);
}

bool ChildProcess::wait_for_line(std::string_view fragment, std::chrono::milliseconds watchdog) {
  std::unique_lock lock(mutex_);
  // `checked` persists across wake-ups, so each line is scanned once, and lines from before the
  // call count too.
  std::size_t checked = 0;
  return line_added_.wait_for(lock, watchdog, [&] {
    for (; checked < lines_.size(); ++checked) {
      if (lines_[checked].find(fragment) != std::string::npos) return true;
    }
    return false;
  });
}

std::vector<std::string> ChildProcess::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void ChildProcess::send_signal(int signal) {
  if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds watchdog) {
  const auto deadline = std::chrono::steady_clock::now() + watchdog;
  while (pid_ > 0 && !status_) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // SIGTERM (15) gives 143. Once status_ is set, later calls return it without calling
      // waitpid.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return status_;
}

}  // namespace orvane_data_processing::testing
