/*
 * Tests the job runner's command-line parsing and usage text against a fixed table of three jobs.
 * Each test calls parse, which hands the argument list and the shared table to parse_command_line.
 * It then checks either the parsed command or the exact error text the outcome carries.
 */
#include "arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace odp = orvane_data_processing;
namespace runner = odp::job_runner;

namespace {

const std::vector<runner::JobEntry>& jobs() {
  // The table is built once and returned by reference, so every parse and the usage test read the
  // same entries. The tests show that the flag after the name decides --action-id: export and
  // import require it, and register refuses it. The flag closing an option entry marks it as
  // required, so register without --name fails.
  static const std::vector<runner::JobEntry> table = {
      {"export", "export", true, {}, {}},
      {"import", "import", true, {{"work-dir", "DIR", "job folder", false}}, {}},
      {"register",
       "register",
       false,
       {{"name", "N", "dataset name", true}, {"path", "DIR", "local folder", false}},
       {}},
  };
  return table;
}

runner::ParseOutcome parse(std::vector<std::string_view> args) {
  return runner::parse_command_line(args, jobs());
}

TEST(JobRunnerArguments, JobsTakeTheirOwnOptionsInEitherForm) {
  // --action-id comes before the job name and --work-dir uses the "--opt=value" form, while the
  // next parse uses "--opt value".
  const auto imported = parse({"--action-id", "a1", "import", "--work-dir=/tmp/w"});
  ASSERT_TRUE(imported.command) << imported.error;
  EXPECT_EQ(imported.command->job->name, "import");
  EXPECT_EQ(imported.command->arguments.action_id, "a1");
  EXPECT_EQ(imported.command->arguments.get_or("work-dir", ""), "/tmp/w");

  const auto registered =
      parse({"register", "--name", "my set", "--path", "./d", "--backend-url", "http://b"});
  ASSERT_TRUE(registered.command) << registered.error;
  EXPECT_EQ(registered.command->arguments.get("name"), "my set");
  EXPECT_EQ(registered.command->backend_url, "http://b");
  EXPECT_FALSE(registered.command->arguments.has("missing"));
}

TEST(JobRunnerArguments, BadUsageNamesItsReason) {
  // Each case pairs an argument list with the exact error text expected. In the last one, a second
  // bare word after the job is refused, not taken as another job.
  const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
      {{}, "no job given"},
      {{"unknown"}, "unknown job unknown"},
      {{"export"}, "--action-id is required"},
      {{"export", "--action-id", "a", "--work-dir", "x"}, "export takes no option --work-dir"},
      {{"register", "--path", "d"}, "register needs --name"},
      {{"register", "--name", "n", "--action-id", "a"}, "register takes no option --action-id"},
      {{"import", "--action-id"}, "--action-id needs a value"},
      {{"import", "export"}, "unexpected argument export"},
  };
  for (const auto& [args, error] : cases) {
    const auto outcome = parse(args);
    EXPECT_FALSE(outcome.command) << error;
    EXPECT_EQ(outcome.error, error);
  }
  // --help alone gives a command with help set, with no job and no action id; the test
  // dereferences command without checking it.
  EXPECT_TRUE(parse({"--help"}).command->help);
}

TEST(JobRunnerArguments, UsageListsJobsOptionsAndSettings) {
  // usage_text takes the job table plus pairs of setting name and description.
  const std::string usage = runner::usage_text(jobs(), {{"ORVANE_X", "a setting"}});
  for (const char* expected :
       {"  import ", "--work-dir DIR", "register", "(no action)", "(required)", "ORVANE_X"}) {
    EXPECT_NE(usage.find(expected), std::string::npos) << expected;
  }
}

}  // namespace
