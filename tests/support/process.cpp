/*
 * Starts one child process, waits for it and returns its exit code with what it wrote. Standard
 * output and error go to two files in a TempDir rather than to pipes, so the parent need not drain
 * anything while it waits. Both files are read after the child ends and are removed with the
 * folder on return.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <stdexcept>

#include "support/temp_dir.hpp"

extern char** environ;

namespace odp = orvane_data_processing;

namespace orvane_data_processing::testing {

ProcessResult run_process(const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment,
                          const std::string& folder) {
  if (arguments.empty()) throw std::invalid_argument("run_process needs a program");
  TempDir outputs;
  const std::string out_path = outputs.file("out");
  const std::string err_path = outputs.file("err");

  // The child gets the test's environment with `environment` laid over it. The map is keyed by
  // name, so a pair for an existing variable replaces it, and entries without '=' are dropped.
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) variables[name] = value;
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : variables) env_texts.push_back(name + "=" + value);
  // These char* arrays point into env_texts and argument_texts, which must stay alive until
  // posix_spawn returns. Each array ends with the null that posix_spawn needs.
  std::vector<char*> envp;
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> argument_texts = arguments;
  std::vector<char*> argv;
  for (auto& text : argument_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  // posix_spawn does no PATH search, so argv[0] must be a path. It reports failure as its return
  // value, not through errno.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(spawned));
  }
  int status = 0;
  // Retried on EINTR so that a signal to the test does not lose the child.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ProcessResult result;
  // A child killed by SIGKILL (9) gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace orvane_data_processing::testing
