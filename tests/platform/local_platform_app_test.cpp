// The orvane-local-platform executable as the demo runs it: announce the
// address, serve, stop cleanly on SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/http_client.hpp"
#include "core/kafka/kafka_producer.hpp"
#include "support/kafka_mock.hpp"
#include "support/temp_dir.hpp"

#ifdef ODP_LOCAL_PLATFORM_APP

// Declared so that the child can be started with the test's own environment.
extern char** environ;

namespace odp = orvane_data_processing;

namespace {

// Runs the app with its stdout on a pipe; kills it if the test ends early.
class AppProcess {
 public:
  // argv[0] is the app's path. In the child, stdout becomes the pipe's write end and the read end
  // is closed. If pipe creation fails, nothing is started and read_line returns empty. If spawning
  // fails, pid_ is -1.
  explicit AppProcess(std::vector<std::string> arguments) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    std::vector<char*> argv;
    arguments.insert(arguments.begin(), ODP_LOCAL_PLATFORM_APP);
    // argv points into the strings of arguments, which live until the constructor returns, past
    // the posix_spawn call.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    // The parent has already closed its write end, so fgets on this stream sees end of file once
    // the child exits instead of waiting forever.
    output_ = ::fdopen(pipe_ends[0], "r");
  }
  // Only a child that stop has not reaped is killed and waited for. stop resets pid_, so a stopped
  // child is not killed twice.
  ~AppProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ != nullptr) std::fclose(output_);
  }

  // Reads at most 255 characters, so a longer line comes back in pieces. An empty string means end
  // of output or no pipe.
  std::string read_line() {
    char buffer[256] = {};
    if (output_ == nullptr || std::fgets(buffer, sizeof buffer, output_) == nullptr) return {};
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }

  // Sends `signal` and returns the exit status (-1 when it did not exit).
  int stop(int signal) {
    ::kill(pid_, signal);
    // With signal 0, kill sends nothing, so waitpid simply waits for the child to exit on its own.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // A child ended by a signal rather than by exit gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* output_ = nullptr;
};

}  // namespace

TEST(LocalPlatformApp, AnnouncesItsAddressServesAndStopsOnSigterm) {
  odp::testing::TempDir root;
  odp::testing::write_file(root.file("objects/a.txt"), "hello");
  // Port 0 leaves the choice of port to the app, which is why the address is read from its first
  // line.
  AppProcess app({"--root", root.path(), "--port", "0"});
  const std::string line = app.read_line();
  const std::string prefix = "listening on http://127.0.0.1:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  const std::string base_url = line.substr(std::string("listening on ").size());

  EXPECT_EQ(odp::http_get(base_url + "/objects/a.txt?X-Signature=ab").body, "hello");
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(LocalPlatformApp, WithTheKafkaMockItAnnouncesTheBootstrapAndAnswersPages) {
  odp::testing::TempDir root;
  odp::testing::write_file(root.file("datasets/ds1/v1.0/items.json"), R"([{"_id": "i0"}])");
  AppProcess app({"--root", root.path(), "--port", "0", "--kafka-mock"});
  ASSERT_EQ(app.read_line().rfind("listening on http://127.0.0.1:", 0), 0u);
  const std::string line = app.read_line();
  const std::string prefix = "kafka bootstrap ";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  const std::string bootstrap = line.substr(prefix.size());
  // The second announced line and the file in the root carry the same bootstrap.
  EXPECT_EQ(odp::testing::read_file(root.file("kafka_bootstrap.txt")), bootstrap + "\n");

  odp::testing::TopicReader answers(bootstrap, "augmentation_dataset_item_response");
  odp::kafka::ProducerOptions options;
  options.client.bootstrap_servers = bootstrap;
  odp::kafka::KafkaProducer producer(options);
  producer.send("augmentation_dataset_item_request", odp::Json{{"page_number", 0},
                                                               {"page_size", 5},
                                                               {"dataset_id", "ds1"},
                                                               {"augmentation_id", "a"},
                                                               {"version", "v1.0"}});
  // The producer's send is not awaited. Waiting for the one answer covers its delivery.
  const auto values = answers.wait_for(1);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0]["items"][0]["_id"], "i0");
  EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(LocalPlatformApp, BadUsageExitsWithTwo) {
  // --root given without a value is bad usage.
  AppProcess app({"--root"});
  EXPECT_EQ(app.read_line(), "");  // nothing announced: the usage goes to stderr
  // Signal 0 only waits, so the 2 is the app's own exit status.
  EXPECT_EQ(app.stop(0), 2);
}

#endif
