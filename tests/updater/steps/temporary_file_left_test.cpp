// A replacement that fails and cannot remove its temporary file either (an
// append-only folder refuses the unlink, which only root can arrange on a
// real file system): the file's usual failure line, then a warning that
// names the file left behind.
#include <errno.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/program_scope.h"
#include "tests/support/shown_line_matchers.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/temp_dir.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Matcher;

/// The temporary files directly in folder.
std::vector<fs::path> TemporaryFiles(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".quillmarsh-")) found.push_back(entry.path());
  }
  return found;
}

TEST(TemporaryFileLeftTest, TheStepNamesTheFileItCouldNotRemove) {
  struct Case {
    const char* name;
    /// The first renames that fail: the copy's move, when it has one, then
    /// the temporary file's rename over the destination.
    std::vector<Fault> faults;
    std::function<void(const fs::path& install)> run;
    Matcher<const ShownLine&> failure;
    ShownLine closing;
  };
  const Case cases[] = {
      {"the copy, across file systems",
       {{SystemCall::Rename, EXDEV}, {SystemCall::Rename, EACCES, 0, 1}},
       [](const fs::path& install) {
         WriteFile(install.parent_path() / "extract" / "Game.exe", "new game");
         Program::CopyFiles((install.parent_path() / "extract").string(), install.string(), true);
       },
       LineStartingWith("Warning: Failed to copy Game.exe: cannot replace '", ConsoleColor::Yellow,
                        "/Game.exe': Permission denied"),
       {"Failed to copy files: 1 of 1 files could not be copied.", ConsoleColor::Red}},
      {"the restore",
       {{SystemCall::Rename, EACCES}},
       [](const fs::path& install) {
         WriteFile(install / ".backup" / "Game.exe", "old game");
         Program::InstallDir = install.string();
         Program::RestoreBackup((install / ".backup").string());
       },
       LineStartingWith("Failed to restore Game.exe: cannot replace '", ConsoleColor::Red,
                        "/Game.exe': Permission denied"),
       {"Failed to restore backup: 1 of 1 files could not be restored.", ConsoleColor::Red}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramScope scope;
    TempDir dir;
    const fs::path install = dir / "install";
    WriteFile(install / "Game.exe", "installed game");
    std::vector<Fault> faults = c.faults;
    faults.push_back({SystemCall::Unlink, EPERM, 0, 0, kEveryCall});
    {
      const SystemCallFaults fault(faults);
      c.run(install);
    }

    const std::vector<fs::path> left = TemporaryFiles(install);
    ASSERT_EQ(left.size(), 1u);
    const std::vector<ShownLine>& lines = scope.console().Lines();
    std::vector<ShownLine> tail(lines.begin(), lines.end());
    // The copy's count line stands between the warnings and its closing line.
    std::erase(tail, ShownLine{"Copied files: 0", ConsoleColor::White});
    EXPECT_THAT(tail, ElementsAre(c.failure,
                                  ShownLine{"Warning: Failed to remove leftover " +
                                                left[0].string() + ": Operation not permitted",
                                            ConsoleColor::Yellow},
                                  c.closing));
    EXPECT_EQ(ReadFile(install / "Game.exe"), "installed game");
  }
}

}  // namespace
}  // namespace Quillmarsh::Testing
