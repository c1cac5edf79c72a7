// What a later run removes of the working files that a killed run left: the
// updater's own names exactly, links as links, and nothing else.
#include "updater/support/leftovers.h"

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

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Updater::IsExtractionFolderName;
using Updater::IsPackageName;
using Updater::IsTemporaryFileName;

// A lowercase hex identifier in 8-4-4-4-12 groups; the names built from it are the valid forms.
constexpr const char* kGuid = "0f8e2c1a-7b3d-4e5f-9a0b-1c2d3e4f5a6b";

// Example: G(".quillmarsh-", ".tmp") gives ".quillmarsh-" followed by kGuid and ".tmp".
std::string G(const char* prefix, const char* suffix = "") {
  return std::string(prefix) + kGuid + suffix;
}

// Lists names directly in folder without following links, as a set so that order does not matter.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Each valid name matches exactly one predicate. Each near miss matches none: upper-case hex, a
// shifted hyphen, 35 or 37 characters, a non-hex 'g', a '+' separator, an extra suffix or a
// leading character.
TEST(LeftoverNamesTest, OnlyTheUpdatersOwnFormsMatch) {
  const struct {
    std::string name;
    bool temporary, package, extraction;
  } cases[] = {
      {G(".quillmarsh-", ".tmp"), true, false, false},
      {G("quillmarsh_update_", ".zip"), false, true, false},
      {G("quillmarsh_extract_"), false, false, true},
      // Near misses: another spelling, case, length or place of a hyphen.
      {".quillmarsh-notaguid.tmp", false, false, false},
      {"quillmarsh_update_x.zip", false, false, false},
      {"quillmarsh_extract_", false, false, false},
      {G(".quillmarsh-", ".tmp.bak"), false, false, false},
      {G("quillmarsh_extract_", ".old"), false, false, false},
      {G("quillmarsh_update_", ".ZIP"), false, false, false},
      {G("Quillmarsh_update_", ".zip"), false, false, false},
      {G("x.quillmarsh-", ".tmp"), false, false, false},
      {".quillmarsh-0F8E2C1A-7B3D-4E5F-9A0B-1C2D3E4F5A6B.tmp", false, false, false},
      {".quillmarsh-0f8e2c1a7-b3d-4e5f-9a0b-1c2d3e4f5a6b.tmp", false, false, false},
      {".quillmarsh-0f8e2c1a-7b3d-4e5f-9a0b-1c2d3e4f5a6.tmp", false, false, false},
      {".quillmarsh-0f8e2c1a-7b3d-4e5f-9a0b-1c2d3e4f5a6bc.tmp", false, false, false},
      {".quillmarsh-0f8e2c1a-7b3d-4e5f-9a0b-1c2d3e4f5a6g.tmp", false, false, false},
      {".quillmarsh-0f8e2c1a-7b3d-4e5f-9a0b+1c2d3e4f5a6b.tmp", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTemporaryFileName(c.name), c.temporary) << c.name;
    EXPECT_EQ(IsPackageName(c.name), c.package) << c.name;
    EXPECT_EQ(IsExtractionFolderName(c.name), c.extraction) << c.name;
  }
}

class LeftoverSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder);
    // kept.txt in outside is the target of the links. It is checked afterwards to show that
    // nothing went through a link.
    WriteFile(outside / "kept.txt", "outside");
  }

  ProgramScope scope;
  TempDir dir;
  fs::path folder = dir / "folder";
  fs::path outside = dir / "outside";
};

TEST_F(LeftoverSweepTest, TemporaryFilesGoAndLinksGoAsLinks) {
  // A temporary file, a folder link to outside and a dangling link to the absent "gone" are all
  // named like temporary files. All three must go.
  WriteFile(folder / G(".quillmarsh-", ".tmp"), "cut copy");
  fs::create_directory_symlink(outside,
                               folder / ".quillmarsh-11111111-2222-4333-8444-555555555555.tmp");
  fs::create_symlink(dir / "gone", folder / ".quillmarsh-aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee.tmp");
  // None of the updater's: a folder of that name, near misses, the other forms.
  WriteFile(folder / ".quillmarsh-99999999-9999-4999-8999-999999999999.tmp" / "inside", "x");
  WriteFile(folder / ".quillmarsh-notaguid.tmp", "x");
  WriteFile(folder / G("quillmarsh_update_", ".zip"), "x");
  WriteFile(folder / "Engine.dll", "x");

  // The sweep prints nothing when everything it takes is removed.
  Updater::RemoveTemporaryFiles(folder);

  EXPECT_EQ(scope.console().Lines(), std::vector<ShownLine>{});
  EXPECT_EQ(Names(folder),
            (std::set<std::string>{".quillmarsh-99999999-9999-4999-8999-999999999999.tmp",
                                   ".quillmarsh-notaguid.tmp", G("quillmarsh_update_", ".zip"),
                                   "Engine.dll"}));
  // The folder link was removed as a link; the folder it pointed to and its file remain.
  EXPECT_EQ(ReadFile(outside / "kept.txt"), "outside");
}

TEST_F(LeftoverSweepTest, PackagesAndExtractionFoldersGoAndLinksAreNeverEntered) {
  WriteFile(folder / G("quillmarsh_update_", ".zip"), "package");
  WriteFile(folder / G("quillmarsh_extract_") / "Data" / "level.txt", "extracted");
  // Links with the extraction folder and package names must be removed without entering outside or
  // deleting kept.txt.
  fs::create_directory_symlink(outside,
                               folder / "quillmarsh_extract_11111111-2222-4333-8444-555555555555");
  fs::create_symlink(outside / "kept.txt",
                     folder / "quillmarsh_update_11111111-2222-4333-8444-555555555555.zip");
  WriteFile(folder / "quillmarsh_update_x.zip", "x");
  WriteFile(folder / G("quillmarsh_extract_", ".old") / "a", "x");
  WriteFile(folder / G(".quillmarsh-", ".tmp"), "x");
  WriteFile(folder / "Logs" / "updater.log", "x");

  // This sweep takes packages and whole extraction folders, but leaves temporary files to
  // RemoveTemporaryFiles.
  Updater::RemoveEarlierDownloads(folder);

  EXPECT_EQ(scope.console().Lines(), std::vector<ShownLine>{});
  EXPECT_EQ(Names(folder),
            (std::set<std::string>{"quillmarsh_update_x.zip", G("quillmarsh_extract_", ".old"),
                                   G(".quillmarsh-", ".tmp"), "Logs"}));
  // outside still holds only kept.txt, so nothing was removed through the folder link.
  EXPECT_EQ(Names(outside), std::set<std::string>{"kept.txt"});
  EXPECT_EQ(ReadFile(outside / "kept.txt"), "outside");
}

TEST_F(LeftoverSweepTest, WhatCannotBeRemovedOrListedIsWarnedAbout) {
  const fs::path locked = folder / G(".quillmarsh-", ".tmp");
  WriteFile(locked, "cut copy");
  WriteFile(dir / "a file", "not a folder");
  {
    // The immutable attribute makes removing the file fail with "Operation not permitted". The
    // test is skipped where the attribute cannot be set, and the attribute is lifted when lock
    // leaves this block, before the checks.
    const ImmutableFlag lock(locked);
    if (!lock.Supported()) GTEST_SKIP() << "the file system has no immutable attribute";
    Updater::RemoveTemporaryFiles(folder);
    // Passing a regular file as the folder makes the listing itself fail with "Not a directory".
    Updater::RemoveEarlierDownloads(dir / "a file");
  }

  // Each failure becomes a yellow warning rather than ending the sweep, in the order the calls
  // were made.
  EXPECT_THAT(scope.console().Lines(),
              ElementsAre(ShownLine{"Warning: Failed to remove leftover " + locked.string() +
                                        ": Operation not permitted",
                                    ConsoleColor::Yellow},
                          LineStartingWith("Warning: Failed to look for leftovers in " +
                                               (dir / "a file").string() + ": ",
                                           ConsoleColor::Yellow, "Not a directory")));
  // The file that could not be removed is still there after the warning.
  EXPECT_TRUE(fs::exists(locked));
}

}  // namespace
}  // namespace Quillmarsh::Testing
