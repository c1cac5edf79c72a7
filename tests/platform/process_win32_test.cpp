/*
 * Checks StartProcess on Windows by copying a helper child program, built beside the tests, into
 * temporary folders and starting it there. The child writes started.txt in its working folder: its
 * folder on the first line, then the command line it received. Further tests check that a refused
 * start throws std::system_error naming the program. The last test starts a process in a working
 * folder deeper than MAX_PATH, where the platform's own file-system calls take the place of
 * standard streams.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/file_system.h"
#include "platform/process.h"
#include "tests/platform/windows_child.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using Quillmarsh::Platform::StartProcess;
using Quillmarsh::Testing::ReadFile;
using Quillmarsh::Testing::TempDir;
using Quillmarsh::Testing::WriteFile;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Waits for the file the child writes; generous, since a loaded machine may
// start the child late. Not a timing assertion.
std::string WaitForFile(const fs::path& path) {
  // Up to 3000 polls of 10 ms, about thirty seconds; once the file exists, a further 50 ms lets
  // the child finish writing before it is read. An empty string means the file never appeared.
  for (int i = 0; i < 3000; ++i) {
    if (fs::exists(path)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return ReadFile(path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

TEST(ProcessWin32Test, StartsTheProgramItselfInTheWorkingFolderWithNoArguments) {
  TempDir dir;
  const fs::path game = dir / "Game Folder" / "Quillmarsh.exe";
  const fs::path work = dir / "Work Folder";
  fs::create_directories(game.parent_path());
  fs::create_directories(work);
  // The game folder's name holds a blank, so the command line must quote the program's path.
  fs::copy_file(Quillmarsh::Testing::TestChildProgram(), game);

  StartProcess(game, work);

  const std::string started = WaitForFile(work / "started.txt");
  ASSERT_FALSE(started.empty()) << "the child never wrote its record";
  // Compared as the same folder rather than as text, so another spelling of the same path still
  // passes.
  const std::string folder = started.substr(0, started.find('\n'));
  EXPECT_TRUE(fs::equivalent(fs::path(folder), work)) << folder;
  const std::string commandLine = started.substr(started.find('\n') + 1);
  // Everything after the first line must be the quoted program path and its newline, with no
  // arguments.
  EXPECT_EQ(commandLine, "\"" + game.string() + "\"\n") << "the program's name alone";
}

TEST(ProcessWin32Test, ARefusedStartIsAnErrorNamingTheProgram) {
  TempDir dir;
  const struct {
    const char* name;
    const char* content;
  } cases[] = {{"missing.exe", nullptr}, {"not-a-program.exe", "plain text, no program"}};
  for (const auto& c : cases) {
    const fs::path program = dir / c.name;
    // The missing case writes nothing; the other writes plain text under an .exe name.
    if (c.content != nullptr) WriteFile(program, c.content);
    try {
      StartProcess(program, dir.path());
      ADD_FAILURE() << c.name << " started";
    } catch (const std::system_error& e) {
      // Only the part that names the program is checked, not the system's wording of the reason.
      EXPECT_THAT(e.what(), HasSubstr("cannot start '" + program.string() + "'")) << c.name;
    }
  }
}

// No process starts in a working folder past MAX_PATH; an installation that
// deep still gets its game started, from the folder's 8.3 form.
TEST(ProcessWin32Test, StartsInAWorkingFolderPastMaxPath) {
  namespace Platform = Quillmarsh::Platform;
  TempDir dir;
  const fs::path game = dir / "Quillmarsh.exe";
  fs::copy_file(Quillmarsh::Testing::TestChildProgram(), game);
  fs::path work = dir.path();
  while (work.wstring().size() < 300) work /= std::string(60, 'w');
  Platform::CreateFolders(work);

  StartProcess(game, work);

  // MinGW's streams stop at MAX_PATH, so only the seam looks at the record.
  bool written = false;
  for (int i = 0; i < 3000 && !written; ++i) {
    written = Platform::KindOf(work / "started.txt") == Platform::FileKind::Regular;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(written) << "the child never wrote its record in its working folder";
  // Gives the child time to end and let go of its working folder before the deep branch is removed
  // with the platform's RemoveTree.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Platform::RemoveTree(dir / std::string(60, 'w'));
}

}  // namespace
