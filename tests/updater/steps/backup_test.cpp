#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/immutable_flag.h"
#include "tests/support/program_scope.h"
#include "tests/support/shown_line_matchers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install = dir / "install";
    backup = install / ".backup";
    fs::create_directories(install);
    Program::InstallDir = install.string();
  }

  ProgramScope scope;
  TempDir dir;
  fs::path install;
  fs::path backup;
};

TEST_F(BackupTest, BacksUpTopLevelExecutablesAndLibrariesButNotTheRunningUpdater) {
  WriteFile(install / "Game.EXE", "game");
  WriteFile(install / "Engine.Dll", "engine");
  WriteFile(install / ".hidden.dll", "hidden");
  WriteFile(install / "QuillmarshUpdaterNew.exe", "staged");
  WriteFile(install / "QuillmarshUpdater.exe", "running");
  WriteFile(install / "QUILLMARSHUPDATER.EXE", "running, other case");
  WriteFile(install / "OldQuillmarshUpdater.exe", "ends like the updater");
  WriteFile(install / "readme.txt", "text");
  WriteFile(install / "data.exe.bak", "not an executable");
  WriteFile(install / "bin" / "Tool.exe", "in a sub-folder");
  fs::create_directories(install / "Folder.exe");
  WriteFile(backup / "stale.txt", "from an earlier run");
  WriteFile(backup / "old" / "Game.exe", "from an earlier run");

  EXPECT_TRUE(Program::CreateBackup(backup.string()));

  EXPECT_EQ(scope.console().Lines(),
            (std::vector<ShownLine>{{"Backup created with 4 files.", ConsoleColor::White}}));
  EXPECT_EQ(Names(backup), (std::set<std::string>{"Game.EXE", "Engine.Dll", ".hidden.dll",
                                                  "QuillmarshUpdaterNew.exe"}));
  EXPECT_EQ(ReadFile(backup / "Game.EXE"), "game");
  EXPECT_EQ(ReadFile(backup / "QuillmarshUpdaterNew.exe"), "staged");
}

TEST_F(BackupTest, AnInstallationWithoutExecutablesGivesAnEmptyBackup) {
  WriteFile(install / "readme.txt", "text");
  const fs::path nested = dir / "a" / "b" / ".backup";  // parents are created too

  EXPECT_TRUE(Program::CreateBackup(nested.string()));

  EXPECT_EQ(scope.console().Lines(),
            (std::vector<ShownLine>{{"Backup created with 0 files.", ConsoleColor::White}}));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(fs::is_empty(nested));
}

TEST_F(BackupTest, AnyErrorFailsTheBackupInWhiteWithTheSystemsReason) {
  struct Case {
    const char* name;
    void (*arrange)(const fs::path& install, const fs::path& backup);
    const char* reason;
  };
  const Case cases[] = {
      {"a file stands where the backup folder goes",
       [](const fs::path&, const fs::path& backup) { WriteFile(backup, "a file"); },
       "Not a directory"},
      {"the installation cannot be listed",
       [](const fs::path& install, const fs::path&) {
         fs::remove_all(install);
         fs::create_directory_symlink(install, install);  // a loop
       },
       "Too many levels of symbolic links"},
      {"a selected file cannot be read",
       [](const fs::path& install, const fs::path&) {
         fs::create_symlink(install / "gone.dll", install / "Broken.dll");
       },
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    const fs::path caseInstall = caseDir / "install";
    fs::create_directories(caseInstall);
    WriteFile(caseInstall / "Game.exe", "game");
    Program::InstallDir = caseInstall.string();
    const fs::path caseBackup = caseDir / "install.backup";
    c.arrange(caseInstall, caseBackup);
    const std::size_t before = scope.console().Lines().size();

    EXPECT_FALSE(Program::CreateBackup(caseBackup.string()));

    const std::vector<ShownLine> lines(scope.console().Lines().begin() + before,
                                       scope.console().Lines().end());
    EXPECT_THAT(lines, ElementsAre(LineStartingWith(
                           "Failed to create backup: ", ConsoleColor::White, c.reason)));
  }
}

TEST_F(BackupTest, TheFirstFailedCopyEndsTheBackupAndKeepsWhatWasCopied) {
  WriteFile(install / "Game.exe", "game");
  fs::create_symlink(install / "gone.dll", install / "Broken.dll");

  EXPECT_FALSE(Program::CreateBackup(backup.string()));

  // Executables come before libraries, so the game is already saved.
  EXPECT_THAT(scope.console().Lines(),
              ElementsAre(LineStartingWith("Failed to create backup: ", ConsoleColor::White,
                                           "No such file or directory")));
  EXPECT_EQ(Names(backup), (std::set<std::string>{"Game.exe"}));
}

TEST_F(BackupTest, AnOldBackupThatCannotBeDeletedFailsTheBackup) {
  WriteFile(backup / "locked.exe", "old");
  ImmutableFlag locked(backup / "locked.exe");
  if (!locked.Supported()) GTEST_SKIP() << "the file system has no immutable attribute";

  EXPECT_FALSE(Program::CreateBackup(backup.string()));

  EXPECT_THAT(scope.console().Lines(),
              ElementsAre(LineStartingWith("Failed to create backup: ", ConsoleColor::White,
                                           "Operation not permitted")));
}

TEST_F(BackupTest, RestoreWithoutABackupFolderChangesNothing) {
  WriteFile(install / "Game.exe", "new");
  WriteFile(dir / "not-a-folder", "a file");

  Program::RestoreBackup(backup.string());
  Program::RestoreBackup((dir / "not-a-folder").string());

  const ShownLine notFound{"Backup directory not found. Cannot restore.", ConsoleColor::Red};
  EXPECT_EQ(scope.console().Lines(), (std::vector<ShownLine>{notFound, notFound}));
  EXPECT_EQ(Names(install), (std::set<std::string>{"Game.exe"}));
  EXPECT_EQ(ReadFile(install / "Game.exe"), "new");
}

TEST_F(BackupTest, RestoreOfAnEmptyBackupSucceedsAtOnce) {
  fs::create_directories(backup);

  Program::RestoreBackup(backup.string());

  EXPECT_EQ(scope.console().Lines(),
            (std::vector<ShownLine>{{"Backup restored successfully.", ConsoleColor::Green}}));
}

TEST_F(BackupTest, RestoreWritesBackEveryTopLevelFileAndDeletesNothing) {
  WriteFile(backup / "Game.exe", "old game");
  WriteFile(backup / "Engine.dll", "old engine");
  WriteFile(backup / "any name", "old other");
  WriteFile(backup / "sub" / "Nested.exe", "not restored");
  WriteFile(install / "Game.exe", "new game");
  WriteFile(install / "Added.dll", "added by the failed update");

  Program::RestoreBackup(backup.string());

  EXPECT_EQ(scope.console().Lines(),
            (std::vector<ShownLine>{{"Backup restored successfully.", ConsoleColor::Green}}));
  EXPECT_EQ(ReadFile(install / "Game.exe"), "old game");
  EXPECT_EQ(ReadFile(install / "Engine.dll"), "old engine");
  EXPECT_EQ(ReadFile(install / "any name"), "old other");
  EXPECT_EQ(ReadFile(install / "Added.dll"), "added by the failed update");
  EXPECT_FALSE(fs::exists(install / "sub"));
  EXPECT_EQ(Names(backup), (std::set<std::string>{"Game.exe", "Engine.dll", "any name", "sub"}));
}

TEST_F(BackupTest, RestoreReportsAFileItCannotReplaceAndGoesOn) {
  WriteFile(backup / "Game.exe", "old game");
  WriteFile(backup / "Engine.dll", "old engine");
  fs::create_directories(install / "Engine.dll");  // a folder stands where the file goes

  Program::RestoreBackup(backup.string());

  EXPECT_THAT(
      scope.console().Lines(),
      ElementsAre(
          LineStartingWith("Failed to restore Engine.dll: ", ConsoleColor::Red, "Is a directory"),
          LineStartingWith("Backup restored successfully.", ConsoleColor::Green, "")));
  EXPECT_EQ(ReadFile(install / "Game.exe"), "old game");
}

TEST_F(BackupTest, RestoreReportsALockedFileAndGoesOn) {
  WriteFile(backup / "Game.exe", "old game");
  WriteFile(install / "Game.exe", "new game");
  ImmutableFlag locked(install / "Game.exe");
  if (!locked.Supported()) GTEST_SKIP() << "the file system has no immutable attribute";

  Program::RestoreBackup(backup.string());

  EXPECT_THAT(
      scope.console().Lines(),
      ElementsAre(LineStartingWith("Failed to restore Game.exe: ", ConsoleColor::Red,
                                   "Operation not permitted"),
                  LineStartingWith("Backup restored successfully.", ConsoleColor::Green, "")));
}

TEST_F(BackupTest, RestoreOfABackupThatCannotBeListedEndsWithAnError) {
  // A folder that exists but may not be read, to anyone but root.
  WriteFile(backup / "Engine.dll", "backed up");
  fs::permissions(dir.path(), fs::perms(0755));
  fs::permissions(install, fs::perms(0755));
  fs::permissions(backup, fs::perms(0300));

  const int matched = RunAsNobody([&] {
    Program::RestoreBackup(backup.string());
    const auto& lines = scope.console().Lines();
    return lines.size() == 1 && lines[0].Text.starts_with("Error during restore: ") &&
                   lines[0].Text.find("Permission denied") != std::string::npos &&
                   lines[0].Color == ConsoleColor::Red
               ? 0
               : 1;
  });
  fs::permissions(backup, fs::perms(0755));
  if (matched < 0) GTEST_SKIP() << "cannot run as the user nobody here";
  EXPECT_EQ(matched, 0);
}

}  // namespace
}  // namespace Quillmarsh::Testing
