/*
 * Tests Program::CopyFiles, which walks an extracted package folder and writes each file under the
 * same relative path in the installation. It returns false if any file fails. Along the way it
 * writes the updater under its staged name wherever it lies. It applies a keep-or-overwrite rule
 * to files under Skins/Brindlecove in any case, and it refuses any destination inside the
 * installation's .backup folder, however that destination is reached. It also clears its leftover
 * temporary files from the top level and from each folder it writes into. The console reports in a
 * fixed order: per-file warnings, the staging note, the Brindlecove mode and results, the copied
 * count, then success or a failure count.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/immutable_flag.h"
#include "tests/support/program_scope.h"
#include "tests/support/shown_line_matchers.h"
#include "tests/support/temp_dir.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The expected lines are built once and compared whole, so any change of wording or colour fails
// every test that uses them.
const ShownLine kSuccess{"Files copied successfully.", ConsoleColor::Green};
const ShownLine kStaged{
    "QuillmarshUpdater.exe was staged as QuillmarshUpdaterNew.exe for next-launch promotion.",
    ConsoleColor::Cyan};
const ShownLine kOverwriteMode{"Brindlecove mode: overwrite existing files.", ConsoleColor::Cyan};
const ShownLine kKeepMode{"Brindlecove mode: keep existing files and add new files.",
                          ConsoleColor::Cyan};

// Builds the Brindlecove summary line. For example, Results(1, 2, 0) is "Brindlecove results -
// skipped: 1, added: 2, overwritten: 0".
ShownLine Results(int skipped, int added, int overwritten) {
  return {"Brindlecove results - skipped: " + std::to_string(skipped) +
              ", added: " + std::to_string(added) + ", overwritten: " + std::to_string(overwritten),
          ConsoleColor::Cyan};
}

// Copied(4) gives the white "Copied files: 4" line that precedes the final verdict.
ShownLine Copied(int count) {
  return {"Copied files: " + std::to_string(count), ConsoleColor::White};
}

// package is the extraction folder and install the destination, both inside one TempDir. Members
// initialise in declaration order, so dir exists before the two paths are built from it. SetUp
// then creates both folders.
class CopyFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(package);
    fs::create_directories(install);
  }

  // Passes the fixture's folders without trailing separators.
  bool Copy(bool overwriteBrindlecoveFiles) {
    return Program::CopyFiles(package.string(), install.string(), overwriteBrindlecoveFiles);
  }

  ProgramScope scope;
  TempDir dir;
  fs::path package = dir / "extract";
  fs::path install = dir / "install";
};

// Only files are counted and written. An empty folder tree yields a count of 0, success, and no
// folders created in the installation.
TEST_F(CopyFilesTest, AnEmptyPackageCopiesNothingAndSucceeds) {
  fs::create_directories(package / "empty" / "folder");

  EXPECT_TRUE(Copy(true));

  EXPECT_EQ(scope.console().Lines(), (std::vector<ShownLine>{Copied(0), kSuccess}));
  EXPECT_TRUE(fs::is_empty(install));  // an empty folder of the package creates nothing
}

// Outside the skin folder both modes give the same result. The four package files replace or join
// what is installed, including a hidden file and a BrindlecoveOld folder that only resembles the
// skin folder. The save file, absent from the package, is kept.
TEST_F(CopyFilesTest, CopiesEveryFileUnderItsRelativePathAndKeepsWhatThePackageLacks) {
  WriteFile(install / "Game.exe", "old game");
  WriteFile(install / "data" / "deep" / "level.dat", "old level");
  WriteFile(install / "saves" / "slot1", "the user's save");

  for (const bool overwrite : {true, false}) {
    SCOPED_TRACE(overwrite ? "overwrite" : "keep existing");
    // The copy may move files out of the extraction folder, which is deleted
    // afterwards: each round gets its own.
    WriteFile(package / "Game.exe", "new game");
    WriteFile(package / ".hidden", "hidden");
    WriteFile(package / "data" / "deep" / "level.dat", "new level");
    WriteFile(package / "Skins" / "BrindlecoveOld" / "a.png", "not a skin file");
    // Lines from the first round stay in the console, so only the lines after this count are
    // compared.
    const std::ptrdiff_t before = std::ssize(scope.console().Lines());
    // A trailing separator on either folder changes nothing.
    EXPECT_TRUE(Program::CopyFiles(package.string() + "/", install.string() + "/", overwrite));

    const std::vector<ShownLine> lines(scope.console().Lines().begin() + before,
                                       scope.console().Lines().end());
    EXPECT_EQ(lines, (std::vector<ShownLine>{Copied(4), kSuccess}));
    EXPECT_EQ(ReadFile(install / "Game.exe"), "new game");
    EXPECT_EQ(ReadFile(install / ".hidden"), "hidden");
    EXPECT_EQ(ReadFile(install / "data" / "deep" / "level.dat"), "new level");
    EXPECT_EQ(ReadFile(install / "Skins" / "BrindlecoveOld" / "a.png"), "not a skin file");
    EXPECT_EQ(ReadFile(install / "saves" / "slot1"), "the user's save");
  }
}

// The updater is matched by name in any case and in any sub-folder, and written as
// QuillmarshUpdaterNew.exe in the same folder. So the running copy is untouched, and no file keeps
// the package's spelling. The staging note appears once though two files were renamed.
TEST_F(CopyFilesTest, TheUpdaterInAnyFolderIsWrittenUnderTheStagedName) {
  WriteFile(package / "QuillmarshUpdater.exe", "new updater");
  WriteFile(package / "tools" / "quillmarshupdater.EXE", "new tool updater");
  WriteFile(install / "QuillmarshUpdater.exe", "running updater");

  EXPECT_TRUE(Copy(true));

  EXPECT_EQ(scope.console().Lines(), (std::vector<ShownLine>{kStaged, Copied(2), kSuccess}));
  EXPECT_EQ(ReadFile(install / "QuillmarshUpdater.exe"), "running updater");
  EXPECT_EQ(ReadFile(install / "QuillmarshUpdaterNew.exe"), "new updater");
  EXPECT_EQ(ReadFile(install / "tools" / "QuillmarshUpdaterNew.exe"), "new tool updater");
  EXPECT_FALSE(fs::exists(install / "tools" / "quillmarshupdater.EXE"));
}

// Both package files land on one destination name. The test reads the package in
// directory-iterator order to learn which file comes last, since the last one written stands.
TEST_F(CopyFilesTest, TheUpdaterAndAStagedUpdaterInOnePackageTheLaterWins) {
  WriteFile(package / "QuillmarshUpdater.exe", "updater");
  WriteFile(package / "QuillmarshUpdaterNew.exe", "staged");
  std::string later;
  for (const auto& entry : fs::directory_iterator(package)) later = ReadFile(entry.path());

  EXPECT_TRUE(Copy(true));

  EXPECT_EQ(scope.console().Lines(), (std::vector<ShownLine>{kStaged, Copied(2), kSuccess}));
  EXPECT_EQ(ReadFile(install / "QuillmarshUpdaterNew.exe"), later);
  // The running updater's own name is never created from the package.
  EXPECT_FALSE(fs::exists(install / "QuillmarshUpdater.exe"));
}

// Files under the skin folder, in any case, are always added when new. They replace an existing
// file only in overwrite mode. With the user's hero.png present, overwrite gives (0, 2, 1) and
// copies 4 files. Keep gives (1, 2, 0) and copies 3. With no skin folder yet, keep adds all three.
TEST_F(CopyFilesTest, BrindlecoveFilesFollowTheMode) {
  struct Case {
    const char* name;
    bool overwrite;
    /// Whether the installation already has the skin folder, with a file the
    /// package also brings.
    bool userSkin;
    ShownLine mode;
    ShownLine results;
    int copied;
    const char* hero;
  };
  // Skipped files are not copied, so they are not in the count.
  const Case cases[] = {
      {"overwrite", true, true, kOverwriteMode, Results(0, 2, 1), 4, "new skin"},
      {"keep existing", false, true, kKeepMode, Results(1, 2, 0), 3, "the user's skin"},
      {"keep existing, no skin folder yet", false, false, kKeepMode, Results(0, 3, 0), 4,
       "new skin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    const fs::path casePackage = caseDir / "extract";
    const fs::path caseInstall = caseDir / "install";
    WriteFile(casePackage / "Skins" / "Brindlecove" / "hero.png", "new skin");
    WriteFile(casePackage / "Skins" / "Brindlecove" / "deep" / "new.png", "added skin");
    WriteFile(casePackage / "skins" / "BRINDLECOVE" / "other.png", "added in another case");
    WriteFile(casePackage / "Game.exe", "new game");
    if (c.userSkin) {
      WriteFile(caseInstall / "Skins" / "Brindlecove" / "hero.png", "the user's skin");
    }
    WriteFile(caseInstall / "Game.exe", "old game");

    EXPECT_TRUE(Program::CopyFiles(casePackage.string(), caseInstall.string(), c.overwrite));

    // Earlier cases' lines stay in the same console, so only the last four are checked.
    ASSERT_GE(scope.console().Lines().size(), 4u);
    const std::vector<ShownLine> lines(scope.console().Lines().end() - 4,
                                       scope.console().Lines().end());
    EXPECT_EQ(lines, (std::vector<ShownLine>{c.mode, c.results, Copied(c.copied), kSuccess}));
    EXPECT_EQ(ReadFile(caseInstall / "Skins" / "Brindlecove" / "hero.png"), c.hero);
    EXPECT_EQ(ReadFile(caseInstall / "Skins" / "Brindlecove" / "deep" / "new.png"), "added skin");
    EXPECT_EQ(ReadFile(caseInstall / "skins" / "BRINDLECOVE" / "other.png"),
              "added in another case");
    EXPECT_EQ(ReadFile(caseInstall / "Game.exe"), "new game");
  }
}

// Five files meet four faults: a folder at b.txt, a dangling link as a source, a folder at the
// kept skin file, and a folder at the updater's staged destination. Only a.txt is copied. The
// results read 0, 0, 0 because the skin file's failed copy counts as neither added nor
// overwritten. The failure line counts 4 of 5.
TEST_F(CopyFilesTest, FilesThatFailToCopyAreWarnedAboutAndFailTheCopy) {
  WriteFile(package / "a.txt", "a");
  WriteFile(package / "b.txt", "b");
  fs::create_symlink(package / "gone", package / "c.txt");  // a source that cannot be read
  WriteFile(package / "Skins" / "Brindlecove" / "s.png", "skin");
  WriteFile(package / "QuillmarshUpdater.exe", "updater");
  fs::create_directories(install / "b.txt");  // a folder stands where a file goes
  // A folder is no existing file, so the keep rule copies onto it, and fails.
  fs::create_directories(install / "Skins" / "Brindlecove" / "s.png");
  fs::create_directories(install / "QuillmarshUpdaterNew.exe");

  EXPECT_FALSE(Copy(false));

  const auto& lines = scope.console().Lines();
  // Nine lines in all: four warnings, then the five lines that follow in fixed order.
  ASSERT_EQ(lines.size(), 9u);
  // The warnings come in the order of the walk, which the file system decides.
  EXPECT_THAT(
      std::vector<ShownLine>(lines.begin(), lines.begin() + 4),
      UnorderedElementsAre(LineStartingWith("Warning: Failed to copy b.txt: ", ConsoleColor::Yellow,
                                            "Is a directory"),
                           LineStartingWith("Warning: Failed to copy c.txt: ", ConsoleColor::Yellow,
                                            "No such file or directory"),
                           LineStartingWith("Warning: Failed to copy Skins/Brindlecove/s.png: ",
                                            ConsoleColor::Yellow, "Is a directory"),
                           LineStartingWith("Warning: Failed to copy QuillmarshUpdaterNew.exe: ",
                                            ConsoleColor::Yellow, "Is a directory")));
  EXPECT_EQ(std::vector<ShownLine>(lines.begin() + 4, lines.end()),
            (std::vector<ShownLine>{
                kStaged,
                kKeepMode,
                Results(0, 0, 0),
                Copied(1),
                {"Failed to copy files: 4 of 5 files could not be copied.", ConsoleColor::Red}}));
  EXPECT_EQ(ReadFile(install / "a.txt"), "a");
}

// A per-file failure, whether from a folder in the way or the immutable attribute, gives a yellow
// warning and a count of 0. It fails the copy and leaves the existing entry as it was.
TEST_F(CopyFilesTest, AFileThatCannotBeReplacedIsWarnedAboutAndFailsTheCopy) {
  using Lock = std::unique_ptr<ImmutableFlag>;
  struct Case {
    const char* name;
    /// Makes the fault; a lock it returns is held while the copy runs.
    Lock (*arrange)(const fs::path& install);
    const char* reason;
  };
  const Case cases[] = {
      {"a folder stands where the file goes",
       [](const fs::path& installFolder) {
         fs::create_directories(installFolder / "Game.exe");
         return Lock();
       },
       "Is a directory"},
      {"the installed file is locked",
       [](const fs::path& installFolder) {
         WriteFile(installFolder / "Game.exe", "old");
         return std::make_unique<ImmutableFlag>(installFolder / "Game.exe");
       },
       "Operation not permitted"},
  };
  std::string unsupported;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    const fs::path casePackage = caseDir / "extract";
    const fs::path caseInstall = caseDir / "install";
    WriteFile(casePackage / "Game.exe", "new");
    fs::create_directories(caseInstall);
    // Held until the end of the iteration, so the attribute lasts through CopyFiles and is cleared
    // before caseDir is removed.
    const Lock lock = c.arrange(caseInstall);
    if (lock && !lock->Supported()) {
      unsupported += std::string(" ") + c.name + ";";
      continue;
    }
    const std::ptrdiff_t before = std::ssize(scope.console().Lines());

    EXPECT_FALSE(Program::CopyFiles(casePackage.string(), caseInstall.string(), true));

    const std::vector<ShownLine> lines(scope.console().Lines().begin() + before,
                                       scope.console().Lines().end());
    EXPECT_THAT(
        lines,
        ElementsAre(
            LineStartingWith("Warning: Failed to copy Game.exe: ", ConsoleColor::Yellow, c.reason),
            ShownLine{"Copied files: 0", ConsoleColor::White},
            ShownLine{"Failed to copy files: 1 of 1 files could not be copied.",
                      ConsoleColor::Red}));
    // A locked file still holds its old bytes; in the other case the folder is still there.
    if (lock) {
      EXPECT_EQ(ReadFile(caseInstall / "Game.exe"), "old");
    } else {
      EXPECT_TRUE(fs::is_directory(caseInstall / "Game.exe"));
    }
  }
  if (!unsupported.empty()) {
    GTEST_SKIP() << "the file system has no immutable attribute; not run:" << unsupported;
  }
}

// A copy killed halfway leaves temporary files beside its destinations; the
// next removes them where it writes, before it writes, and nowhere else.
TEST_F(CopyFilesTest, TemporaryFilesAreRemovedFromTheTopAndEachFolderWrittenInto) {
  // The name is left as written.
  const std::string temporary = ".quillmarsh-0f8e2c1a-7b3d-4e5f-9a0b-1c2d3e4f5a6b.tmp";
  WriteFile(package / "Data" / "level.txt", "new level");
  // install / "" is the installation folder itself, so each of the three folders gets both
  // temporary names.
  for (const char* folder : {"", "Data", "Saves"}) {
    WriteFile(install / folder / temporary, "cut copy");
    WriteFile(install / folder / ".quillmarsh-notaguid.tmp", "not the updater's");
  }

  EXPECT_TRUE(Copy(true));

  // Only the one package file is counted; removed temporary files do not show in the output.
  EXPECT_EQ(scope.console().Lines(), (std::vector<ShownLine>{Copied(1), kSuccess}));
  EXPECT_FALSE(fs::exists(install / temporary)) << "the top level, though nothing lands there";
  EXPECT_FALSE(fs::exists(install / "Data" / temporary));
  EXPECT_TRUE(fs::exists(install / "Saves" / temporary)) << "a folder the copy does not write";
  for (const char* folder : {"", "Data", "Saves"}) {
    EXPECT_TRUE(fs::exists(install / folder / ".quillmarsh-notaguid.tmp"));
  }
}

// The restore trusts the backup folder, so no file of a package may land
// there, by whatever way of naming it.
TEST_F(CopyFilesTest, NothingIsWrittenIntoTheBackupFolder) {
  // saves is a directory link to .backup. A package's saves/Tool.exe would therefore reach the
  // backup folder under another name, and must be refused like the direct .backup paths.
  WriteFile(install / ".backup" / "Engine.dll", "the backup's engine");
  fs::create_directory_symlink(install / ".backup", install / "saves");
  WriteFile(package / ".backup" / "Engine.dll", "the package's engine");
  WriteFile(package / ".backup" / "deeper" / "Game.exe", "the package's game");
  WriteFile(package / "saves" / "Tool.exe", "the package's tool");
  WriteFile(package / "Engine.dll", "new engine");

  // Three refusals make the copy fail, while the one ordinary file is still written.
  EXPECT_FALSE(Copy(true));

  const auto& lines = scope.console().Lines();
  ASSERT_EQ(lines.size(), 5u);
  // Each warning quotes the full destination path. Its start varies with the temporary folder, so
  // the check gives the path's tail followed by this reason.
  const std::string reason = "' lies in the backup folder, which an update never writes";
  EXPECT_THAT(std::vector<ShownLine>(lines.begin(), lines.begin() + 3),
              UnorderedElementsAre(
                  LineStartingWith("Warning: Failed to copy .backup/Engine.dll: '",
                                   ConsoleColor::Yellow, "/.backup/Engine.dll" + reason),
                  LineStartingWith("Warning: Failed to copy .backup/deeper/Game.exe: '",
                                   ConsoleColor::Yellow, "/.backup/deeper/Game.exe" + reason),
                  LineStartingWith("Warning: Failed to copy saves/Tool.exe: '",
                                   ConsoleColor::Yellow, "/saves/Tool.exe" + reason)));
  EXPECT_EQ(std::vector<ShownLine>(lines.begin() + 3, lines.end()),
            (std::vector<ShownLine>{
                Copied(1),
                {"Failed to copy files: 3 of 4 files could not be copied.", ConsoleColor::Red}}));
  // The backup's own file keeps its bytes, and neither the linked route nor the nested folder
  // added anything to the backup.
  EXPECT_EQ(ReadFile(install / ".backup" / "Engine.dll"), "the backup's engine");
  EXPECT_FALSE(fs::exists(install / ".backup" / "Tool.exe"));
  EXPECT_FALSE(fs::exists(install / ".backup" / "deeper"));
  EXPECT_EQ(ReadFile(install / "Engine.dll"), "new engine");
}

// Errors outside one file's copy stop the step with a single red line carrying the system's
// reason, and no count or summary. These are a missing package, an unlistable package, and a file
// where a destination folder must be made.
TEST_F(CopyFilesTest, AnErrorOutsideTheCopyOfOneFileEndsTheStepWithoutSummary) {
  struct Case {
    const char* name;
    void (*arrange)(const fs::path& package, const fs::path& install);
    const char* reason;
  };
  const Case cases[] = {
      {"no package folder",
       [](const fs::path& packageFolder, const fs::path&) { fs::remove(packageFolder); },
       "No such file or directory"},
      {"a package folder that cannot be listed",
       [](const fs::path& packageFolder, const fs::path&) {
         fs::remove(packageFolder);
         // A directory symlink to its own path, so the walk fails on a symlink loop.
         fs::create_directory_symlink(packageFolder, packageFolder);  // a loop
       },
       "Too many levels of symbolic links"},
      {"a file stands where a destination folder goes",
       [](const fs::path& packageFolder, const fs::path& installFolder) {
         WriteFile(packageFolder / "data" / "level.dat", "level");
         // A file named data stands where the folder for level.dat must be made.
         WriteFile(installFolder / "data", "a file");
       },
       "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    const fs::path casePackage = caseDir / "extract";
    const fs::path caseInstall = caseDir / "install";
    fs::create_directories(casePackage);
    fs::create_directories(caseInstall);
    c.arrange(casePackage, caseInstall);
    const std::ptrdiff_t before = std::ssize(scope.console().Lines());

    EXPECT_FALSE(Program::CopyFiles(casePackage.string(), caseInstall.string(), true));

    const std::vector<ShownLine> lines(scope.console().Lines().begin() + before,
                                       scope.console().Lines().end());
    EXPECT_THAT(lines, ElementsAre(LineStartingWith("Failed to copy files: ", ConsoleColor::Red,
                                                    c.reason)));
  }
}

// The path is relative to the package and may use either separator. It matches only when the first
// two components are Skins and Brindlecove, in any case, followed by a separator. A trailing
// separator alone is enough. The folder name alone, a leading separator, a deeper start, or a
// different component all give false, and so does an empty path.
TEST(IsBrindlecoveRelativePathTest, MatchesEveryFileBelowTheSkinFolderOnly) {
  struct Case {
    const char* path;
    bool expected;
  };
  const Case cases[] = {
      {"Skins\\Brindlecove\\a.png", true},
      {"Skins/Brindlecove/a.png", true},
      {"skins/brindlecove/a.png", true},
      {"SKINS\\BRINDLECOVE/deep/er/a.png", true},
      {"Skins/Brindlecove/", true},
      {"Skins/Brindlecove", false},
      {"Skins\\BrindlecoveOld\\a.png", false},
      {"/Skins/Brindlecove/a.png", false},
      {"Data/Skins/Brindlecove/a.png", false},
      {"Skins/Brindlecov/a.png", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Program::IsBrindlecoveRelativePath(c.path), c.expected) << c.path;
  }
}

}  // namespace
}  // namespace Quillmarsh::Testing
