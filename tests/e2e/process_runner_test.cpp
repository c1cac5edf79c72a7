// The runner the end-to-end suites start the updater with.
#include "tests/support/process_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"

namespace Quillmarsh::Testing {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The run must throw std::runtime_error naming the program and its limit; returning normally
// reaches FAIL instead.
TEST(ProcessRunnerTest, AProgramThatOutlivesItsTimeLimitIsKilledAndFailsTheRun) {
  TempDir folder;
  // The elapsed time shows the program was killed: sleep 60 would otherwise hold the run a minute,
  // so 30 s is a loose bound.
  const auto started = std::chrono::steady_clock::now();
  try {
    RunProcess("/bin/sleep", {"60"}, "", folder.path(), {.TimeLimit = 200ms});
    FAIL() << "the run ended as if the program had finished";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("/bin/sleep did not end within 200 ms and was killed"));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "killed, not waited for";
}

TEST(ProcessRunnerTest, TheChildGetsTheEnvironmentWithTheChangesMade) {
  TempDir folder;
  // These three are set in this process, so the child inherits them unless the options remove or
  // replace them; the fourth exists only in the options.
  setenv("QUILL_RUNNER_KEPT", "kept", 1);
  setenv("QUILL_RUNNER_REMOVED", "removed", 1);
  setenv("QUILL_RUNNER_REPLACED", "old", 1);
  // std::nullopt removes a variable and a string sets it; ${NAME-unset} prints unset for any
  // variable absent from the child.
  const ProcessResult result =
      RunProcess("/bin/sh",
                 {"-c",
                  "echo \"${QUILL_RUNNER_KEPT-unset} ${QUILL_RUNNER_REMOVED-unset} "
                  "${QUILL_RUNNER_REPLACED-unset} ${QUILL_RUNNER_ADDED-unset}\""},
                 "", folder.path(),
                 {.Environment = {{"QUILL_RUNNER_REMOVED", std::nullopt},
                                  {"QUILL_RUNNER_REPLACED", "new"},
                                  {"QUILL_RUNNER_ADDED", "added"}}});
  // Cleared here so later tests in this process do not inherit them.
  unsetenv("QUILL_RUNNER_KEPT");
  unsetenv("QUILL_RUNNER_REMOVED");
  unsetenv("QUILL_RUNNER_REPLACED");
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Output, "kept unset new added\n");
}

}  // namespace
}  // namespace Quillmarsh::Testing
