// The updater's existence tests answer no on every error, where a throwing
// test would end the run or the restore with the wrong line.
#include "updater/support/existence_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/local_http_server.h"
#include "tests/support/program_scope.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;
using Quillmarsh::Updater::ExistsAsFile;
using Quillmarsh::Updater::ExistsAsFolder;

// Paths that cannot be examined: the throwing overloads raise an error on each.
class UnexaminablePaths : public ::testing::Test {
 protected:
  // loop-a and loop-b point at each other, so resolving either fails with "too many levels of
  // symbolic links".
  void SetUp() override {
    fs::create_symlink(dir / "loop-b", dir / "loop-a");
    fs::create_symlink(dir / "loop-a", dir / "loop-b");
    // A 300-character name is longer than a single name may be on common Linux file systems, so
    // looking it up fails.
    tooLong = dir / std::string(300, 'x');
    WriteFile(dir / "locked" / "file.txt", "x");
    fs::create_directories(dir / "locked" / "folder");
    // dir is opened to others so that another user can reach locked. locked then admits only its
    // owner, and that user gets "permission denied" inside it.
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(dir / "locked", fs::perms(0700));
  }
  void TearDown() override { fs::permissions(dir / "locked", fs::perms(0755)); }

  TempDir dir;
  fs::path tooLong;
};

TEST_F(UnexaminablePaths, AnswerNoWithoutThrowing) {
  struct Case {
    fs::path path;
    bool file;
    bool folder;
  };
  WriteFile(dir / "file.txt", "x");
  // Paths below a missing folder or below a regular file fail in the lookup itself; both answer
  // false, the same as a plain miss.
  const std::vector<Case> cases = {
      {dir / "file.txt", true, false},
      {dir.path(), false, true},
      {dir / "missing", false, false},
      {dir / "missing" / "below", false, false},
      {dir / "file.txt" / "below", false, false},
      {dir / "loop-a", false, false},
      {dir / "loop-a" / "below", false, false},
      {tooLong, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string().substr(0, 80));
    EXPECT_EQ(ExistsAsFile(c.path), c.file);
    EXPECT_EQ(ExistsAsFolder(c.path), c.folder);
  }
  // Checks that the loop really is an error for the non-throwing status call. The false answers
  // above are therefore swallowed errors, not plain misses.
  std::error_code ec;
  static_cast<void>(fs::status(dir / "loop-a", ec));
  EXPECT_EQ(ec, std::errc::too_many_symbolic_link_levels) << "the loop is an error, not a miss";
}

TEST_F(UnexaminablePaths, AccessDeniedAnswersNo) {
  const fs::path file = dir / "locked" / "file.txt";
  const fs::path folder = dir / "locked" / "folder";
  // Bit 0: the file was seen; bit 1: the folder; bit 2: a throwing test threw.
  const int seen = RunAsNobody([&] {
    int bits = (ExistsAsFile(file) ? 1 : 0) | (ExistsAsFolder(folder) ? 2 : 0);
    try {
      static_cast<void>(fs::is_directory(folder));
    } catch (const fs::filesystem_error&) {
      bits |= 4;
    }
    return bits;
  });
  if (seen < 0) GTEST_SKIP() << "cannot run as the user nobody here";
  // A result of 4 means neither path was reported, while the throwing test did throw. Access
  // really was denied, and both checks still answered no.
  EXPECT_EQ(seen, 4) << "neither is seen, where a throwing test throws";
}

TEST_F(UnexaminablePaths, RestoreReportsAnUnexaminableBackupAsNotFound) {
  // Each unexaminable backup path gives the single red "not found" line, with nothing after it.
  for (const fs::path& backup : {dir / "loop-a", tooLong}) {
    ProgramScope scope;
    Program::InstallDir = (dir / "install").string();
    Program::RestoreBackup(backup.string());
    EXPECT_EQ(scope.console().Texts(),
              std::vector<std::string>{"Backup directory not found. Cannot restore."});
    EXPECT_EQ(scope.console().Lines()[0].Color, ConsoleColor::Red);
  }

  const int shownNotFound = RunAsNobody([&] {
    ProgramScope scope;
    Program::InstallDir = (dir / "install").string();
    Program::RestoreBackup((dir / "locked" / "folder").string());
    // Turns the console check into 0 or 1, because only an int comes back from the run as nobody.
    return scope.console().Texts() ==
                   std::vector<std::string>{"Backup directory not found. Cannot restore."}
               ? 0
               : 1;
  });
  if (shownNotFound < 0) GTEST_SKIP() << "cannot run as the user nobody here";
  EXPECT_EQ(shownNotFound, 0);
}

// The standalone install asks about "Quillmarsh.exe" in the working folder;
// one there that cannot be examined is no reason to end the run.
TEST_F(UnexaminablePaths, StandaloneInstallTakesAnUnexaminableGameFileAsAbsent) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/manifest.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"version":"2.0.0"})", "application/json");
    });
  });
  fs::create_directories(dir / "work");
  // A link pointing at its own name, so examining "Quillmarsh.exe" in the working folder fails
  // with a loop.
  fs::create_symlink("Quillmarsh.exe", dir / "work" / "Quillmarsh.exe");
  const fs::path saved = fs::current_path();
  fs::current_path(dir / "work");

  ProgramScope scope;
  Program::ManifestUrl = server.BaseUrl() + "/manifest.json";
  Program::InstallDir = (dir / "install").string();
  // Answers the first console prompt with "y".
  scope.console().QueueInput({"y"});
  // The manifest carries only a version and no download URL. The run goes on to the download,
  // prints "Download URL is empty." and exits with 1, which shows it got past the game-file check.
  const int exitCode = Program::Main({});
  // Restores the working folder before any assertion, so a failure does not leave the process in
  // work.
  fs::current_path(saved);

  const std::vector<std::string> texts = scope.console().Texts();
  const auto shown = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  EXPECT_EQ(exitCode, 1);
  EXPECT_TRUE(shown("Manifest fetched successfully. Version: 2.0.0"));
  EXPECT_FALSE(shown("Executable File \"Quillmarsh.exe\" exists."));
  EXPECT_TRUE(shown("Starting download..."));
  EXPECT_TRUE(shown("Download URL is empty."));
  for (const std::string& text : texts)
    EXPECT_EQ(text.find("Unexpected error"), std::string::npos) << text;
}

}  // namespace
}  // namespace Quillmarsh::Testing
