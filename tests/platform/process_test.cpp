/*
 * Exercises StartProcess on POSIX by having it launch small shell scripts that record what they
 * see into files in a temporary folder, then reading those records back. A script may record its
 * working folder, argument count, an environment value, its open descriptors or its ignored
 * signals. Each script writes to a ".part" name and renames it at the end, so WaitForFile only
 * ever sees a finished record. Refused starts are checked as std::system_error codes, and a scan
 * of /proc checks that a child which has ended is left as no zombie. Tests that change
 * process-wide state (environment, current folder, SIGPIPE disposition) put it back after the
 * call.
 */
#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using Quillmarsh::Platform::StartProcess;
using Quillmarsh::Testing::ReadFile;
using Quillmarsh::Testing::TempDir;
using Quillmarsh::Testing::WriteFile;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Writes the script and then sets its permissions to owner read, write and execute only, replacing
// any others, so exec can run it through its interpreter line.
void WriteProgram(const fs::path& path, std::string_view content) {
  WriteFile(path, content);
  fs::permissions(path, fs::perms::owner_all);
}

// Waits for a file the child writes last; generous, since a loaded machine
// may start the child late. Not a timing assertion.
bool WaitForFile(const fs::path& path) {
  // 1000 tries at 10 ms give roughly ten seconds; returning false lets the caller's ASSERT report
  // a missing record instead of hanging.
  for (int i = 0; i < 1000; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Children of this process that have ended but were never waited for.
int ZombieChildren() {
  int zombies = 0;
  // Entries of /proc that are not processes have no readable stat file, so the getline check below
  // skips them.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold blanks, so parse after ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    // For a stat line "123 (a b) Z 456 ...", parsing after the last ')' yields state 'Z' and
    // parent 456, however many blanks the command name holds.
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
        parent == ::getpid() && state == 'Z') {
      ++zombies;
    }
  }
  return zombies;
}

// The folder name holds a blank, so a path split at blanks would run nothing or run in the wrong
// place.
TEST(StartProcessTest, RunsTheProgramInTheFolderWithoutArgumentsAndWithOurEnvironment) {
  TempDir folder;
  const fs::path install = folder / "install dir";
  fs::create_directories(install);
  const fs::path record = folder / "record.txt";
  // The record is written to a temporary name and renamed, so it appears whole.
  WriteProgram(install / "Quillmarsh",
               "#!/bin/sh\n"
               "{ pwd; echo \"$#\"; echo \"$QUILL_PROCESS_TEST\"; } > '" +
                   record.string() +
                   ".part'\n"
                   "mv '" +
                   record.string() + ".part' '" + record.string() + "'\n");
  ::setenv("QUILL_PROCESS_TEST", "inherited", 1);

  // The variable is set before the call, so the child can only show it by inheriting this
  // process's environment.
  StartProcess(install / "Quillmarsh", install);

  ASSERT_TRUE(WaitForFile(record));
  // The expected record is the working folder from pwd, then "0" for no arguments, then the
  // inherited value.
  EXPECT_EQ(ReadFile(record), install.string() + "\n0\ninherited\n");
  ::unsetenv("QUILL_PROCESS_TEST");
}

// With our current folder switched to the temporary folder, "game" must be found there; the
// child's folder "work" holds no such file, so resolving it there would fail.
TEST(StartProcessTest, RelativeProgramIsTakenFromOurFolderNotTheChilds) {
  TempDir folder;
  const fs::path work = folder / "work";
  fs::create_directories(work);
  const fs::path record = folder / "ran.txt";
  WriteProgram(folder / "game", "#!/bin/sh\npwd > '" + record.string() + ".part'\nmv '" +
                                    record.string() + ".part' '" + record.string() + "'\n");
  const fs::path previous = fs::current_path();
  fs::current_path(folder.path());
  // The current folder belongs to the whole process, so it is restored even when StartProcess
  // throws; otherwise later tests would run in a deleted temporary folder.
  try {
    StartProcess("game", work);
  } catch (...) {
    fs::current_path(previous);
    throw;
  }
  fs::current_path(previous);

  ASSERT_TRUE(WaitForFile(record));
  EXPECT_EQ(ReadFile(record), work.string() + "\n");
}

TEST(StartProcessTest, ARefusedStartIsAnErrorWithTheSystemsReason) {
  TempDir folder;
  // The file is executable but starts with no interpreter line and no known program format, so
  // exec refuses it with the format error expected below.
  WriteProgram(folder / "not-a-program", "\x7f\x01garbage, no interpreter line\n");
  WriteFile(folder / "no-exec-bit", "#!/bin/sh\nexit 0\n");
  fs::permissions(folder / "no-exec-bit", fs::perms::owner_read | fs::perms::owner_write);
  WriteProgram(folder / "game", "#!/bin/sh\nexit 0\n");

  struct Case {
    fs::path program;
    fs::path workingDirectory;
    std::errc expected;
  };
  // A missing working folder gives the same code as a missing program, so only the message check
  // below tells these two cases apart.
  const Case cases[] = {
      {folder / "missing", folder.path(), std::errc::no_such_file_or_directory},
      {folder / "not-a-program", folder.path(), std::errc::executable_format_error},
      {folder / "no-exec-bit", folder.path(), std::errc::permission_denied},
      {folder / "game", folder / "no such folder", std::errc::no_such_file_or_directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.string() + " in " + c.workingDirectory.string());
    try {
      StartProcess(c.program, c.workingDirectory);
      // ADD_FAILURE rather than FAIL, so the remaining cases still run after one start that is not
      // refused.
      ADD_FAILURE() << "the start was not refused";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), c.expected);
      // The message must name the program even when the working folder is what made the start
      // fail.
      EXPECT_THAT(e.what(), HasSubstr(c.program.string()));
    }
  }
}

// The pipe's two ends would show up as extra numbers after 3 if the child inherited them, and a
// set SIGPIPE bit would show it kept the ignored disposition.
TEST(StartProcessTest, TheChildGetsOnlyTheStandardStreamsAndTheDefaultSignalForAPipe) {
  TempDir folder;
  const fs::path descriptors = folder / "descriptors.txt";
  const fs::path signals = folder / "signals.txt";
  // ls lists its own descriptors, and one more: the folder it reads them from.
  WriteProgram(folder / "game",
               "#!/bin/sh\n"
               "grep '^SigIgn:' /proc/$$/status > signals.part\n"
               "ls /proc/self/fd > descriptors.part\n"
               "mv signals.part '" +
                   signals.string() +
                   "'\n"
                   "mv descriptors.part '" +
                   descriptors.string() + "'\n");
  // A descriptor opened without close-on-exec, as libraries do, and SIGPIPE
  // ignored, as the console ignores it.
  int leaked[2];
  ASSERT_EQ(::pipe(leaked), 0);
  // An ignored disposition survives exec, so the child only gets the default if StartProcess
  // resets it.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);

  StartProcess(folder / "game", folder.path());
  // The disposition and the pipe are put back straight after the call, so the checks below depend
  // only on what the child received.
  std::signal(SIGPIPE, previous);
  ::close(leaked[0]);
  ::close(leaked[1]);

  ASSERT_TRUE(WaitForFile(descriptors));
  EXPECT_EQ(ReadFile(descriptors), "0\n1\n2\n3\n");
  // SIGPIPE is signal 13, bit 12 of the mask.
  const std::string ignored = ReadFile(signals);
  // The hex value follows the tab; for example "SigIgn:\t0000000000001000" has bit 12 set and
  // would fail this check.
  EXPECT_EQ(std::stoull(ignored.substr(ignored.find('\t') + 1), nullptr, 16) & (1ull << 12), 0u)
      << ignored;
}

// The test never waits for the child itself, so a zombie left behind would show that no one reaped
// it.
TEST(StartProcessTest, AChildThatEndsIsReapedWithoutAnyoneWaiting) {
  TempDir folder;
  const fs::path record = folder / "done";
  WriteProgram(folder / "game", "#!/bin/sh\ntouch '" + record.string() + "'\n");

  StartProcess(folder / "game", folder.path());
  ASSERT_TRUE(WaitForFile(record));

  int zombies = ZombieChildren();
  // Reaping can lag behind the child's exit, and the record is written just before the child ends,
  // so the count is polled for up to about ten seconds before it must be zero.
  for (int i = 0; i < 1000 && zombies != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    zombies = ZombieChildren();
  }
  EXPECT_EQ(zombies, 0);
}

}  // namespace
