/*
 * Tests how Program::RestartGame picks and starts the game in Program::InstallDir, and what it
 * prints. Each test gets a fresh installation folder. The games are small shell scripts that write
 * their name, working folder and argument count to a record file. Recorded() then polls for that
 * file. The checks cover which candidate is started, the red line when there is none, and the red
 * line when the system refuses to run the file it found.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/program_scope.h"
#include "tests/support/temp_dir.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class RestartGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(install);
    // Each test begins with InstallDir at the fresh folder; the no-game test points it elsewhere
    // on purpose.
    Program::InstallDir = install.string();
  }

  // A game that records its own name and working folder, whole, in record.
  void WriteGame(const std::string& name) {
    // The script writes to a ".part" file and then renames it. The record therefore appears only
    // when complete, so Recorded() never reads a half-written file.
    const std::string part = record.string() + ".part";
    // The record holds three lines: the quoted name, pwd (the working folder the game was started
    // in) and "$#" (the number of arguments). An expected "0" means the game was started with no
    // arguments. The name sits inside single quotes, so it must contain none.
    WriteFile(install / name, "#!/bin/sh\n{ echo '" + name + "'; pwd; echo \"$#\"; } > '" + part +
                                  "'\nmv '" + part + "' '" + record.string() + "'\n");
    // owner_all adds the execute bit; without it the start would fail instead of running the
    // script.
    fs::permissions(install / name, fs::perms::owner_all);
  }

  // What the started game recorded; waits generously for a slow start.
  std::string Recorded() {
    // Polls at most 1000 times at 10 ms, so it waits about ten seconds for a slow start.
    for (int i = 0; i < 1000 && !fs::exists(record); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The sentinel text makes a failed comparison say plainly that nothing ran, rather than fail
    // on a missing file.
    return fs::exists(record) ? ReadFile(record) : "(the game never ran)";
  }

  ProgramScope scope;
  TempDir dir;
  // install and record are built from dir, so dir must stay declared above them: members are
  // initialized in declaration order.
  fs::path install = dir / "install";
  fs::path record = dir / "record.txt";
};

TEST_F(RestartGameTest, StartsTheFirstCandidateThatIsAFileInTheInstallationFolder) {
  struct Case {
    std::vector<std::string> games;
    bool folderNamedLikeTheGame;
    std::string started;
  };
  // With both names present, "Quillmarsh.exe" wins. A folder called "Quillmarsh.exe" is skipped,
  // and the bare "Quillmarsh" is started instead.
  const Case cases[] = {
      {{"Quillmarsh.exe"}, false, "Quillmarsh.exe"},
      {{"Quillmarsh.exe", "Quillmarsh"}, false, "Quillmarsh.exe"},
      {{"Quillmarsh"}, false, "Quillmarsh"},
      {{"Quillmarsh"}, true, "Quillmarsh"},  // a folder "Quillmarsh.exe" is no game
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.started);
    // Wiping the folder and the record keeps a game or a record from the previous case from
    // satisfying this one.
    fs::remove_all(install);
    fs::remove(record);
    fs::create_directories(install);
    for (const std::string& game : c.games) WriteGame(game);
    if (c.folderNamedLikeTheGame) fs::create_directories(install / "Quillmarsh.exe");
    // Counting lines first lets the test demand exactly one new line from this call.
    const std::size_t before = scope.console().Lines().size();

    Program::RestartGame();

    // For the first case the expected record is "Quillmarsh.exe", then the install path, then "0",
    // each followed by a newline.
    EXPECT_EQ(Recorded(), c.started + "\n" + install.string() + "\n0\n");
    ASSERT_EQ(scope.console().Lines().size(), before + 1);
    EXPECT_EQ(scope.console().Lines().back(), (ShownLine{"Game restarted.", ConsoleColor::Green}));
  }
}

TEST_F(RestartGameTest, NoGameStartsNothingAndNamesTheNameWithoutExtension) {
  fs::create_directories(install / "Quillmarsh.exe");
  // Runs with and without a trailing slash; both must name the same path, with no doubled
  // separator.
  for (const std::string& installDir : {install.string(), install.string() + "/"}) {
    Program::InstallDir = installDir;
    Program::RestartGame();
  }

  // The message names the candidate without ".exe", even though a folder with the ".exe" name
  // exists.
  const ShownLine notFound{"Game executable not found at " + (install / "Quillmarsh").string(),
                           ConsoleColor::Red};
  EXPECT_EQ(scope.console().Lines(), (std::vector<ShownLine>{notFound, notFound}));
}

TEST_F(RestartGameTest, AStartTheSystemRefusesIsReportedInRed) {
  // The file is executable, so it is chosen, but it has no "#!" line and no executable format. The
  // start fails with the system's "Exec format error".
  WriteFile(install / "Quillmarsh.exe", "MZ: a Windows program is no program here");
  fs::permissions(install / "Quillmarsh.exe", fs::perms::owner_all);

  Program::RestartGame();

  EXPECT_THAT(
      scope.console().Lines(),
      ElementsAre(AllOf(Field(&ShownLine::Text, AllOf(StartsWith("Failed to restart game: "),
                                                      HasSubstr("Exec format error"))),
                        Field(&ShownLine::Color, ConsoleColor::Red))));
}

}  // namespace
}  // namespace Quillmarsh::Testing
