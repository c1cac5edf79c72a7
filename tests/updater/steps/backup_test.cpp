/*
 * Tests Program::CreateBackup and Program::RestoreBackup on real folders inside a temporary
 * directory. CreateBackup empties or creates the backup folder, then copies into it the top-level
 * regular .exe and .dll files of InstallDir, matched in any case. It leaves out names ending in
 * the running updater's name and reports how many files it copied. RestoreBackup hard-links every
 * top-level regular file of the backup back into InstallDir. It skips files already equal to their
 * backup, carries on past files it cannot write, and first removes the temporary files of an
 * interrupted run. Faults are made with symlink loops, folders standing in for files, an
 * unreadable /proc file, the immutable attribute and running as nobody. Cases whose attribute the
 * file system lacks are skipped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/immutable_flag.h"
#include "tests/support/program_scope.h"
#include "tests/support/random_bytes.h"
#include "tests/support/shown_line_matchers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Gathers the bare names of a folder's direct entries into a set. The set makes comparisons ignore
// the order the directory iterator yields.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A regular file in the OS's eyes whose first read fails.
const fs::path kUnreadable = "/proc/self/mem";

// The installation sits in the TempDir, with the default backup location .backup inside it.
// InstallDir points at the installation, so the backup folder is itself a top-level entry of it.
// dir is built before SetUp runs, so the paths can be derived from it.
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

// Four of the ten files qualify. Extension matching ignores case, and hidden names count. The
// staged updater is backed up because only names ending in the running updater's name are left
// out, which also drops OldQuillmarshUpdater.exe. Sub-folders, a folder named like an executable,
// and other extensions are not taken. The stale entries are gone afterwards, so the folder is
// emptied before copying.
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

// With nothing to copy the backup still succeeds with a count of 0. The folder is created along
// with its missing parents, and it is left empty.
TEST_F(BackupTest, AnInstallationWithoutExecutablesGivesAnEmptyBackup) {
  WriteFile(install / "readme.txt", "text");
  const fs::path nested = dir / "a" / "b" / ".backup";  // parents are created too

  EXPECT_TRUE(Program::CreateBackup(nested.string()));

  EXPECT_EQ(scope.console().Lines(),
            (std::vector<ShownLine>{{"Backup created with 0 files.", ConsoleColor::White}}));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(fs::is_empty(nested));
}

// Each fault gets a fresh TempDir with the backup beside the installation rather than inside it.
// Every case must return false and add exactly one white line. That line starts with "Failed to
// create backup: " and carries the system's reason.
TEST_F(BackupTest, AnyErrorFailsTheBackupInWhiteWithTheSystemsReason) {
  using Lock = std::unique_ptr<ImmutableFlag>;
  struct Case {
    const char* name;
    /// Makes the fault; a lock it returns is held while the backup runs.
    Lock (*arrange)(const fs::path& install, const fs::path& backup);
    const char* reason;
    /// What the backup folder holds afterwards, where that is part of the case.
    std::optional<std::set<std::string>> kept;
  };
  const Case cases[] = {
      {"a file stands where the backup folder goes",
       [](const fs::path&, const fs::path& backupFolder) {
         WriteFile(backupFolder, "a file");
         return Lock();
       },
       "Not a directory", std::nullopt},
      {"the installation cannot be listed",
       [](const fs::path& installFolder, const fs::path&) {
         fs::remove_all(installFolder);
         // A directory symlink pointing at its own path, so listing the installation fails with a
         // symlink loop.
         fs::create_directory_symlink(installFolder, installFolder);  // a loop
         return Lock();
       },
       "Too many levels of symbolic links", std::nullopt},
      // Executables come before libraries, so the game is already saved, and
      // the first failed copy ends the backup with what was copied kept.
      {"a selected file cannot be read",
       [](const fs::path& installFolder, const fs::path&) {
         // The .dll name makes the selection take the link. Copying it reads through the link into
         // the /proc file, whose first read fails.
         fs::create_symlink(kUnreadable, installFolder / "Unreadable.dll");
         return Lock();
       },
       "Input/output error", std::set<std::string>{"Game.exe"}},
      {"an old backup cannot be deleted",
       [](const fs::path&, const fs::path& backupFolder) {
         WriteFile(backupFolder / "locked.exe", "old");
         // The immutable attribute stops the old file from being deleted, so emptying the backup
         // folder fails with EPERM.
         return std::make_unique<ImmutableFlag>(backupFolder / "locked.exe");
       },
       "Operation not permitted", std::nullopt},
  };
  // Collects the names of cases that could not be set up for want of the immutable attribute. They
  // are reported as one skip only after the other cases have run.
  std::string unsupported;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    const fs::path caseInstall = caseDir / "install";
    fs::create_directories(caseInstall);
    WriteFile(caseInstall / "Game.exe", "game");
    Program::InstallDir = caseInstall.string();
    const fs::path caseBackup = caseDir / "install.backup";
    // lock is declared after caseDir, so it is destroyed first. The attribute is held through
    // CreateBackup and cleared before the folder is removed.
    const Lock lock = c.arrange(caseInstall, caseBackup);
    // A null lock means the case needs no attribute. A lock without support means the fault could
    // not be made, so the case is noted and not run.
    if (lock && !lock->Supported()) {
      unsupported += std::string(" ") + c.name + ";";
      continue;
    }
    // All cases share the one scope, so console lines accumulate. Only lines added after this
    // count belong to the current case.
    const std::ptrdiff_t before = std::ssize(scope.console().Lines());

    EXPECT_FALSE(Program::CreateBackup(caseBackup.string()));

    const std::vector<ShownLine> lines(scope.console().Lines().begin() + before,
                                       scope.console().Lines().end());
    EXPECT_THAT(lines, ElementsAre(LineStartingWith(
                           "Failed to create backup: ", ConsoleColor::White, c.reason)));
    if (c.kept) {
      EXPECT_EQ(Names(caseBackup), *c.kept);
    }
  }
  if (!unsupported.empty()) {
    GTEST_SKIP() << "the file system has no immutable attribute; not run:" << unsupported;
  }
}

// Links are followed when selecting and copying. A link to a regular file is backed up as a
// regular file holding the target's bytes. A link to a folder, a dangling link and a FIFO are
// skipped. So 2 of the 5 entries are backed up.
TEST_F(BackupTest, OnlyRegularFilesAreBackedUpAndLinksAreReadThrough) {
  WriteFile(install / "Game.exe", "game");
  WriteFile(dir / "elsewhere" / "tool.bin", "tool elsewhere");
  fs::create_symlink(dir / "elsewhere" / "tool.bin", install / "Tool.exe");
  fs::create_symlink(dir / "elsewhere", install / "Folder.dll");
  fs::create_symlink(install / "gone.dll", install / "Broken.dll");
  // Opening a pipe would wait for a writer that never comes.
  ASSERT_EQ(::mkfifo((install / "pipe.dll").c_str(), 0644), 0);

  EXPECT_TRUE(Program::CreateBackup(backup.string()));

  EXPECT_EQ(scope.console().Lines(),
            (std::vector<ShownLine>{{"Backup created with 2 files.", ConsoleColor::White}}));
  EXPECT_EQ(Names(backup), (std::set<std::string>{"Game.exe", "Tool.exe"}));
  // symlink_status does not follow links, so this proves the backup holds a real file and not a
  // copy of the link.
  EXPECT_EQ(fs::symlink_status(backup / "Tool.exe").type(), fs::file_type::regular);
  EXPECT_EQ(ReadFile(backup / "Tool.exe"), "tool elsewhere");
}

// A missing path and a path that is a plain file give the same red line. Neither call touches the
// installation.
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

// An empty backup folder counts as a successful restore; there is nothing to link.
TEST_F(BackupTest, RestoreOfAnEmptyBackupSucceedsAtOnce) {
  fs::create_directories(backup);

  Program::RestoreBackup(backup.string());

  EXPECT_EQ(scope.console().Lines(),
            (std::vector<ShownLine>{{"Backup restored successfully.", ConsoleColor::Green}}));
}

// Every top-level regular file comes back whatever its extension. Files added since the backup
// stay where they are. The sub-folder is not descended into, and the backup keeps all four
// entries. equivalent() is true only if both names refer to one file, which shows the restore
// hard-links rather than copies.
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
  EXPECT_TRUE(fs::equivalent(install / "Game.exe", backup / "Game.exe")) << "linked, not copied";
}

TEST_F(BackupTest, RestoreTakesOnlyTheBackupsRegularFiles) {
  WriteFile(backup / "Game.exe", "old game");
  WriteFile(dir / "elsewhere.dll", "not from the backup");
  fs::create_symlink(dir / "elsewhere.dll", backup / "Link.dll");
  ASSERT_EQ(::mkfifo((backup / "pipe.dll").c_str(), 0644), 0);

  Program::RestoreBackup(backup.string());

  EXPECT_EQ(scope.console().Lines(),
            (std::vector<ShownLine>{{"Backup restored successfully.", ConsoleColor::Green}}));
  EXPECT_EQ(Names(install), (std::set<std::string>{".backup", "Game.exe"}));
}

// A file that cannot be replaced gives a red line naming it and the system's reason, and the
// restore moves on to the rest. A closing red line then counts the failures against all files
// tried: here 1 of 2.
TEST_F(BackupTest, RestoreReportsAFileItCannotReplaceAndGoesOn) {
  using Lock = std::unique_ptr<ImmutableFlag>;
  struct Case {
    const char* name;
    /// Makes the fault; a lock it returns is held while the restore runs.
    Lock (*arrange)(const fs::path& install);
    const char* reason;
  };
  const Case cases[] = {
      {"a folder stands where the file goes",
       [](const fs::path& installFolder) {
         fs::create_directories(installFolder / "Engine.dll");
         return Lock();
       },
       "Is a directory"},
      {"the installed file is locked",
       [](const fs::path& installFolder) {
         WriteFile(installFolder / "Engine.dll", "new engine");
         return std::make_unique<ImmutableFlag>(installFolder / "Engine.dll");
       },
       "Operation not permitted"},
  };
  std::string unsupported;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    const fs::path caseInstall = caseDir / "install";
    // The backup sits inside the installation here, as in the default layout.
    const fs::path caseBackup = caseInstall / ".backup";
    WriteFile(caseBackup / "Game.exe", "old game");
    WriteFile(caseBackup / "Engine.dll", "old engine");
    WriteFile(caseInstall / "Game.exe", "new game");
    Program::InstallDir = caseInstall.string();
    // Held until the end of the iteration, so the attribute lasts through RestoreBackup and is
    // gone before caseDir is removed.
    const Lock lock = c.arrange(caseInstall);
    if (lock && !lock->Supported()) {
      unsupported += std::string(" ") + c.name + ";";
      continue;
    }
    const std::ptrdiff_t before = std::ssize(scope.console().Lines());

    Program::RestoreBackup(caseBackup.string());

    const std::vector<ShownLine> lines(scope.console().Lines().begin() + before,
                                       scope.console().Lines().end());
    EXPECT_THAT(
        lines,
        ElementsAre(LineStartingWith("Failed to restore Engine.dll: ", ConsoleColor::Red, c.reason),
                    ShownLine{"Failed to restore backup: 1 of 2 files could not be restored.",
                              ConsoleColor::Red}));
    // Game.exe still comes back, which proves the restore continued after Engine.dll failed.
    EXPECT_EQ(ReadFile(caseInstall / "Game.exe"), "old game");
  }
  if (!unsupported.empty()) {
    GTEST_SKIP() << "the file system has no immutable attribute; not run:" << unsupported;
  }
}

// A file the failed copy never replaced is as it was: it counts as
// restored without being written, even where it could not be written.
TEST_F(BackupTest, RestoreLeavesAFileThatEqualsItsBackupAsItIs) {
  // Equality is judged on contents, not size or a prefix. Equal files, even both empty, keep their
  // own inode. A flipped last byte in 200 KiB, or a length difference either way, gets the
  // backup's file linked in.
  const std::string large = RandomBytes(200 * 1024, 7);
  std::string lastByteDiffers = large;
  // XOR with 1 flips the lowest bit of the final byte only, so the two strings are the same length
  // and differ only at the end.
  lastByteDiffers.back() = static_cast<char>(lastByteDiffers.back() ^ 1);
  const struct {
    const char* name;
    std::string backedUp, installed;
    bool written;
  } cases[] = {
      {"the same bytes", large, large, false},
      {"empty both", "", "", false},
      {"the last byte differs", large, lastByteDiffers, true},
      {"the installed file is longer", "old", "old and more", true},
      {"the installed file is shorter", large, large.substr(0, 64 * 1024), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    const fs::path caseInstall = caseDir / "install";
    const fs::path caseBackup = caseInstall / ".backup";
    WriteFile(caseBackup / "Game.exe", c.backedUp);
    WriteFile(caseInstall / "Game.exe", c.installed);
    Program::InstallDir = caseInstall.string();
    const std::ptrdiff_t before = std::ssize(scope.console().Lines());

    Program::RestoreBackup(caseBackup.string());

    EXPECT_EQ(std::vector<ShownLine>(scope.console().Lines().begin() + before,
                                     scope.console().Lines().end()),
              (std::vector<ShownLine>{{"Backup restored successfully.", ConsoleColor::Green}}));
    EXPECT_EQ(ReadFile(caseInstall / "Game.exe"), c.backedUp);
    // equivalent is true exactly when the installed name now refers to the backup's own file, that
    // is, when it was written.
    EXPECT_EQ(fs::equivalent(caseInstall / "Game.exe", caseBackup / "Game.exe"), c.written);
  }
}

// Engine.dll is locked but already equals its backup. Tool.exe is already the backup's own file
// through a hard link. Neither needs writing, so the restore succeeds although Engine.dll could
// not be written, and only Game.exe changes.
TEST_F(BackupTest, RestoreOfALockedFileThatWasNeverReplacedSucceeds) {
  WriteFile(backup / "Game.exe", "old game");
  WriteFile(backup / "Engine.dll", "old engine");
  WriteFile(install / "Game.exe", "new game");
  WriteFile(install / "Engine.dll", "old engine");
  // Another name of the backup's own file is that file.
  fs::create_hard_link(backup / "Game.exe", backup / "Tool.exe");
  fs::create_hard_link(backup / "Game.exe", install / "Tool.exe");
  const ImmutableFlag lock(install / "Engine.dll");
  if (!lock.Supported()) GTEST_SKIP() << "the file system has no immutable attribute";

  Program::RestoreBackup(backup.string());

  EXPECT_EQ(scope.console().Lines(),
            (std::vector<ShownLine>{{"Backup restored successfully.", ConsoleColor::Green}}));
  EXPECT_EQ(ReadFile(install / "Game.exe"), "old game");
  EXPECT_EQ(ReadFile(install / "Engine.dll"), "old engine");
}

TEST_F(BackupTest, RestoreRemovesTemporaryFilesOfAnInterruptedOneFirst) {
  // The name is left as written.
  const std::string temporary = ".quillmarsh-0f8e2c1a-7b3d-4e5f-9a0b-1c2d3e4f5a6b.tmp";
  WriteFile(backup / "Game.exe", "old game");
  WriteFile(install / temporary, "cut copy");
  WriteFile(install / ".quillmarsh-notaguid.tmp", "not the updater's");

  // Only a temporary name of exactly this form is removed. The file with the same prefix and
  // suffix around other text is left alone, and Game.exe is restored as usual.
  Program::RestoreBackup(backup.string());

  EXPECT_EQ(Names(install),
            (std::set<std::string>{".backup", ".quillmarsh-notaguid.tmp", "Game.exe"}));
}

TEST_F(BackupTest, RestoreOfABackupThatCannotBeListedEndsWithAnError) {
  // A folder that exists but may not be read, to anyone but root.
  WriteFile(backup / "Engine.dll", "backed up");
  // The parents get 0755 so the user nobody can reach the backup path. 0300 gives others no access
  // to the backup itself, so listing it fails with Permission denied.
  fs::permissions(dir.path(), fs::perms(0755));
  fs::permissions(install, fs::perms(0755));
  fs::permissions(backup, fs::perms(0300));

  // The check runs inside the lambda and returns 0 on a match and 1 otherwise. A negative result
  // means running as nobody was not possible here.
  const int matched = RunAsNobody([&] {
    Program::RestoreBackup(backup.string());
    const auto& lines = scope.console().Lines();
    return lines.size() == 1 && lines[0].Text.starts_with("Error during restore: ") &&
                   lines[0].Text.find("Permission denied") != std::string::npos &&
                   lines[0].Color == ConsoleColor::Red
               ? 0
               : 1;
  });
  // The mode is put back before either outcome, so TempDir can still list and delete the backup
  // folder.
  fs::permissions(backup, fs::perms(0755));
  if (matched < 0) GTEST_SKIP() << "cannot run as the user nobody here";
  EXPECT_EQ(matched, 0);
}

}  // namespace
}  // namespace Quillmarsh::Testing
