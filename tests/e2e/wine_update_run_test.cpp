// The Windows build of the updater, run under Wine as a whole process
// against a local HTTP server, with packages made by the zip tool. The
// Windows executables come from scripts/build-windows.sh, which
// scripts/test-windows.sh names in QUILL_WINDOWS_UPDATER_EXE and
// QUILL_WINDOWS_GAME_EXE; without them there is nothing to run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/local_http_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWine = "/usr/lib/wine/wine64";

fs::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? fs::path(value) : fs::path();
}

/// The name under which a Windows program under Wine reaches a Unix path:
/// drive Z: is the Unix root.
std::string WindowsName(const fs::path& path) {
  std::string name = "Z:" + path.string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

/// The console's output with its CR LF line ends made plain LF.
std::string Plain(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

void Zip(const fs::path& folder, const fs::path& archive) {
  fs::remove(archive);
  const auto result = RunProcess("/usr/bin/zip", {"-qr", archive.string(), "."}, "", folder);
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
}

// A zip that a careful tool would never write, made with Python's zipfile.
void ZipWithEntry(const fs::path& archive, const std::string& entryName) {
  const std::string script =
      "import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
      "    z.writestr('Engine.dll', 'new engine')\n"
      "    z.writestr(sys.argv[2], 'escaped')\n";
  const auto result =
      RunProcess("/usr/bin/python3", {"-c", script, archive.string(), entryName}, "", "/");
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
}

/// A folder below parent whose Windows name (on drive Z:) is exactly length
/// characters long, made of names no longer than Linux allows.
fs::path FolderOfWindowsLength(const fs::path& parent, std::size_t length) {
  fs::path folder = parent;
  while (WindowsName(folder).size() < length) {
    // Each name costs its separator as well.
    const std::size_t missing = length - WindowsName(folder).size() - 1;
    folder /= std::string(missing <= 100 ? missing : (missing < 150 ? 50 : 100), 'd');
  }
  return folder;
}

/// Longer than any run of the updater under Wine takes; a hung run fails its
/// test instead of stalling the suite.
ProcessOptions Bounded() { return {.TimeLimit = std::chrono::seconds(90)}; }

bool WaitForFile(const fs::path& file) {
  for (int i = 0; i < 200 && !fs::exists(file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The game may still be writing it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return fs::exists(file);
}

/// The top-level files of a folder and their bytes.
std::map<std::string, std::string> TopLevelFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

class WineUpdateRunTest : public ::testing::Test {
 public:
  void SetUp() override {
    updater = FromEnvironment("QUILL_WINDOWS_UPDATER_EXE");
    game = FromEnvironment("QUILL_WINDOWS_GAME_EXE");
    if (updater.empty() || game.empty()) {
      GTEST_SKIP() << "no Windows build named (QUILL_WINDOWS_UPDATER_EXE, QUILL_WINDOWS_GAME_EXE); "
                      "scripts/test-windows.sh runs these cases";
    }
    if (!fs::exists(kWine)) GTEST_SKIP() << "wine64 is not installed";
    // Wine turns the Unix command line into UTF-16 by the locale's charset.
    setenv("LC_ALL", "C.UTF-8", 1);

    // The installation, in a folder whose name is not ASCII, so that the
    // command line and every file name travel as Unicode.
    fs::create_directories(install);
    fs::copy_file(game, install / "Quillmarsh.exe");
    WriteFile(install / "Engine.dll", "old engine");
    WriteFile(install / "Tool.exe", "old tool");
    WriteFile(install / "settings.ini", "player settings");
    WriteFile(install / "Data" / "level.txt", "old level");

    WriteFile(package / "Engine.dll", "new engine");
    WriteFile(package / "Data" / "level.txt", "new level");
    WriteFile(package / "Data" / "extra.txt", "extra");
    WriteFile(package / "QuillmarshUpdater.exe", "new updater");
    Zip(package, packageZip);

    server = std::make_unique<LocalHttpServer>([this](httplib::Server& s) {
      s.Get("/manifest.json", [this](const httplib::Request&, httplib::Response& response) {
        response.status = manifestStatus;
        response.set_content(manifestBody.empty() ? DefaultManifest() : manifestBody,
                             "application/json");
      });
      s.Get("/package.zip", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(ReadFile(packageZip), "application/zip");
      });
    });
  }

  std::string DefaultManifest() const {
    return R"({"version":"2.0.0","downloadUrl":")" + server->BaseUrl() +
           R"(/package.zip","sha256Hash":")" + Sha256Of(packageZip) + R"("})";
  }

  std::string ManifestFor(const std::string& file, const std::string& digest) const {
    return R"({"version":"2.0.0","downloadUrl":")" + server->BaseUrl() + "/" + file +
           R"(","sha256Hash":")" + digest + R"("})";
  }

  ProcessResult RunUpdate(const ProcessOptions& options = {}) {
    ProcessResult run =
        RunProcess(kWine,
                   {updater.string(), "--manifest-url", server->BaseUrl() + "/manifest.json",
                    "--install-dir", WindowsName(install)},
                   "", root.path(), options);
    run.Output = Plain(run.Output);
    return run;
  }

  TempDir root;
  fs::path install = root /
                     "install Gr\xC3\xBC\xC3\x9F"
                     "e \xE2\x9C\x93";
  fs::path package = root / "package";
  fs::path packageZip = root / "package.zip";
  fs::path updater;
  fs::path game;
  std::string manifestBody;
  int manifestStatus = 200;
  std::unique_ptr<LocalHttpServer> server;
};

TEST_F(WineUpdateRunTest, SuccessInstallsCleansUpAndStartsTheGame) {
  const ProcessResult run = RunUpdate();

  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("] Install Directory: " + WindowsName(install) + "\n"),
            std::string::npos)
      << run.Output;
  EXPECT_NE(run.Output.find("] Update completed successfully.\n"), std::string::npos);
  EXPECT_NE(run.Output.find("] Game restarted.\n"), std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find("Press any key"), std::string::npos);

  EXPECT_EQ(ReadFile(install / "Engine.dll"), "new engine");
  EXPECT_EQ(ReadFile(install / "Data" / "level.txt"), "new level");
  EXPECT_EQ(ReadFile(install / "Data" / "extra.txt"), "extra");
  EXPECT_EQ(ReadFile(install / "QuillmarshUpdaterNew.exe"), "new updater");
  EXPECT_EQ(ReadFile(install / "settings.ini"), "player settings");
  EXPECT_FALSE(fs::exists(install / ".backup"));
  EXPECT_EQ(ListFiles(install / ".update-cache"), std::vector<std::string>{});
  ASSERT_EQ(ListFiles(install / "Logs").size(), 1u);

  // The game records its working folder and its command line.
  ASSERT_TRUE(WaitForFile(install / "started.txt")) << "the game never ran";
  const std::string started = Plain(ReadFile(install / "started.txt"));
  EXPECT_EQ(started.substr(0, started.find('\n')), WindowsName(install));
}

// What runs killed halfway left: the updater's own names go, in the
// installation's top level, in the folders the package writes and in the
// cache; names that only look like them stay.
TEST_F(WineUpdateRunTest, LeftoversOfEarlierRunsGoAndNearMissesStay) {
  const std::string guid = "0f8e2c1a-7b3d-4e5f-9a0b-1c2d3e4f5a6b";
  const fs::path cache = install / ".update-cache";
  const std::vector<fs::path> leftovers = {
      install / (".quillmarsh-" + guid + ".tmp"),
      install / "Data" / (".quillmarsh-" + guid + ".tmp"),
      cache / ("quillmarsh_update_" + guid + ".zip"),
      cache / ("quillmarsh_extract_" + guid) / "Data" / "level.txt",
  };
  const std::vector<fs::path> nearMisses = {
      install / ".quillmarsh-notaguid.tmp",
      install / "Data" / (".quillmarsh-" + guid + ".tmp.bak"),
      cache / "quillmarsh_update_x.zip",
      cache / ("quillmarsh_extract_" + guid + ".old") / "a.txt",
      install / "Logs" / "keep.txt",
  };
  for (const fs::path& file : leftovers) WriteFile(file, "left by a killed run");
  for (const fs::path& file : nearMisses) WriteFile(file, "not the updater's");

  const ProcessResult run = RunUpdate();

  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output.find("Warning:"), std::string::npos) << run.Output;
  for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_FALSE(fs::exists(cache / ("quillmarsh_extract_" + guid)));
  for (const fs::path& file : nearMisses) EXPECT_EQ(ReadFile(file), "not the updater's") << file;
  EXPECT_EQ(ReadFile(install / "Data" / "level.txt"), "new level");
}

// A library held open by another program cannot be replaced; the restore
// finds it as it was and says so, with no failure for it.
TEST_F(WineUpdateRunTest, ARestoreCountsAFileTheCopyCouldNotReplaceAsRestored) {
  const fs::path release = root / "release";
  TerminalProcess holder(
      kWine, {game.string(), "hold", WindowsName(install / "Engine.dll"), WindowsName(release)}, "",
      root.path());
  ASSERT_TRUE(holder.ReadUntil("holding", std::chrono::seconds(60))) << holder.Output();

  const ProcessResult run = RunUpdate();
  WriteFile(release, "");
  holder.Finish();

  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_NE(run.Output.find("] Warning: Failed to copy Engine.dll: "), std::string::npos)
      << run.Output;
  EXPECT_NE(run.Output.find("] Failed to copy files. Restoring backup...\n"), std::string::npos);
  EXPECT_NE(run.Output.find("] Backup restored successfully.\n"), std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find("Failed to restore"), std::string::npos) << run.Output;
  EXPECT_EQ(ReadFile(install / "Engine.dll"), "old engine");
}

struct WineFailureCase {
  const char* name;
  std::function<void(WineUpdateRunTest&)> arrange;
  const char* line;
};

// ctest names each case by its ending.
void PrintTo(const WineFailureCase& c, std::ostream* os) { *os << c.name; }

class WineUpdateFailureTest : public WineUpdateRunTest,
                              public ::testing::WithParamInterface<WineFailureCase> {};

TEST_P(WineUpdateFailureTest, EndsWithExitCodeOneAndTheTopLevelFilesAsTheyWere) {
  GetParam().arrange(*this);
  const std::map<std::string, std::string> before = TopLevelFiles(install);

  const ProcessResult run = RunUpdate();

  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_NE(run.Output.find(GetParam().line), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("] Press any key to exit...\n"), std::string::npos);
  EXPECT_EQ(ListFiles(install / ".update-cache"), std::vector<std::string>{});
  // Byte for byte; a file the package added (the staged updater) may stay.
  const std::map<std::string, std::string> after = TopLevelFiles(install);
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    EXPECT_TRUE(found != after.end() && found->second == bytes) << name << " changed";
  }
  EXPECT_FALSE(fs::exists(install / "started.txt"));
  EXPECT_FALSE(fs::exists(root / "escaped.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, WineUpdateFailureTest,
    ::testing::Values(
        WineFailureCase{"Manifest", [](WineUpdateRunTest& f) { f.manifestStatus = 404; },
                        "] Failed to fetch manifest: Response status code does not indicate "
                        "success: 404 (Not Found).\n"},
        WineFailureCase{"Download",
                        [](WineUpdateRunTest& f) {
                          f.manifestBody = f.ManifestFor("missing.zip", std::string(64, '0'));
                        },
                        "] Failed to download ZIP. Aborting update.\n"},
        WineFailureCase{"Verification",
                        [](WineUpdateRunTest& f) {
                          f.manifestBody = f.ManifestFor("package.zip", std::string(64, '0'));
                        },
                        "] SHA256 verification failed. Aborting update.\n"},
        WineFailureCase{
            "Extraction",
            [](WineUpdateRunTest& f) { WriteFile(f.packageZip, "this is no zip archive"); },
            "] Failed to extract ZIP: "},
        // Names that Windows would take for something else: a climb by
        // backslashes, a device, a stream of another file.
        WineFailureCase{"ExtractionClimbingOut",
                        [](WineUpdateRunTest& f) {
                          ZipWithEntry(f.packageZip, "Data\\..\\..\\..\\escaped.txt");
                        },
                        "would be extracted outside"},
        WineFailureCase{"ExtractionOfADeviceName",
                        [](WineUpdateRunTest& f) { ZipWithEntry(f.packageZip, "Data/NUL.txt"); },
                        "] Failed to extract ZIP: entry 'Data/NUL.txt' has a name that Windows "
                        "cannot hold as a file\n"},
        WineFailureCase{
            "ExtractionOfASuperscriptDeviceName",
            [](WineUpdateRunTest& f) { ZipWithEntry(f.packageZip, "Data/COM\xC2\xB9.txt"); },
            "] Failed to extract ZIP: entry 'Data/COM\xC2\xB9.txt' has a name that "
            "Windows cannot hold as a file\n"},
        WineFailureCase{"ExtractionIntoAStream",
                        [](WineUpdateRunTest& f) { ZipWithEntry(f.packageZip, "Tool.exe:hidden"); },
                        "] Failed to extract ZIP: entry 'Tool.exe:hidden' has a name that "
                        "Windows cannot hold as a file\n"},
        WineFailureCase{"Copy",
                        [](WineUpdateRunTest& f) {
                          // A folder where the package puts a file, met after the
                          // engine was replaced: the engine must come back.
                          fs::remove(f.install / "Data" / "level.txt");
                          fs::create_directories(f.install / "Data" / "level.txt" / "x");
                        },
                        "] Failed to copy files. Restoring backup...\n"}),
    [](const auto& param) { return std::string(param.param.name); });

struct LongInstallCase {
  const char* name;
  /// The installation folder's Windows name.
  std::size_t installLength;
  /// The Windows name of the deepest file the package installs.
  std::size_t destinationLength;
  /// Wine starts no program whose long name is past MAX_PATH, not even by
  /// its 8.3 name, which Windows takes.
  bool gameStarts;
};

void PrintTo(const LongInstallCase& c, std::ostream* os) { *os << c.name; }

class WineUpdateLongPathTest : public WineUpdateRunTest,
                               public ::testing::WithParamInterface<LongInstallCase> {};

// MAX_PATH is 260: past it lie the package and the extraction folder of a
// 200-character installation, or everything of a 285-character one.
TEST_P(WineUpdateLongPathTest, SucceedsAndLeavesNothingBehind) {
  const fs::path longInstall = FolderOfWindowsLength(root / "long", GetParam().installLength);
  fs::create_directories(longInstall.parent_path());
  fs::rename(install, longInstall);
  install = longInstall;
  ASSERT_EQ(WindowsName(install).size(), GetParam().installLength);
  const std::size_t nameLength =
      GetParam().destinationLength - WindowsName(install / "Data").size() - 1;
  const std::string deepName = std::string(nameLength - 4, 'n') + ".txt";
  ASSERT_EQ(WindowsName(install / "Data" / deepName).size(), GetParam().destinationLength);
  WriteFile(package / "Data" / deepName, "far down");
  Zip(package, packageZip);

  const ProcessResult run = RunUpdate(Bounded());

  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("] Backup created with 3 files.\n"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("] Update completed successfully.\n"), std::string::npos);
  EXPECT_EQ(ReadFile(install / "Engine.dll"), "new engine");
  EXPECT_EQ(ReadFile(install / "Data" / "level.txt"), "new level");
  EXPECT_EQ(ReadFile(install / "Data" / deepName), "far down");
  if (GetParam().gameStarts) {
    EXPECT_NE(run.Output.find("] Game restarted.\n"), std::string::npos) << run.Output;
    EXPECT_TRUE(WaitForFile(install / "started.txt"));
  } else {
    EXPECT_NE(run.Output.find("] Failed to restart game: cannot start '" +
                              WindowsName(install / "Quillmarsh.exe") + "' in '" +
                              WindowsName(install) + "': "),
              std::string::npos)
        << run.Output;
  }
  EXPECT_FALSE(fs::exists(install / ".backup"));
  EXPECT_EQ(ListFiles(install / ".update-cache"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Installations, WineUpdateLongPathTest,
                         ::testing::Values(LongInstallCase{"LongPackagePath", 200, 329, true},
                                           LongInstallCase{"LongInstallFolder", 285, 400, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(WineUpdateRunTest, LongLeftoversInTheCacheFolderDoNotFailALaterRun) {
  const fs::path cache = install / ".update-cache";
  // An interrupted run's extraction folder, and something that is not the
  // updater's at all, both deeper than MAX_PATH.
  const fs::path leftover =
      FolderOfWindowsLength(cache / "quillmarsh_extract_0b5f3a52-1c1e-4c55-9a1e-3f6f1c1c0c0c", 300);
  WriteFile(leftover / "level.txt", "old level");
  const fs::path foreign = FolderOfWindowsLength(cache / "notes", 300);
  WriteFile(foreign / "kept.txt", "kept");

  const ProcessResult run = RunUpdate(Bounded());

  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("] Update completed successfully.\n"), std::string::npos);
  EXPECT_EQ(ReadFile(install / "Data" / "level.txt"), "new level");
  EXPECT_EQ(ReadFile(foreign / "kept.txt"), "kept");
}

// Under Wine a read-only file is one without write permission bits.
TEST_F(WineUpdateRunTest, AReadOnlyLibraryNeverBlocksALaterRun) {
  fs::permissions(install / "Engine.dll",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);

  for (const char* attempt : {"first run", "second run"}) {
    SCOPED_TRACE(attempt);
    const ProcessResult run = RunUpdate(Bounded());

    EXPECT_EQ(run.Output.find("Unexpected error"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("Failed to create backup"), std::string::npos) << run.Output;
    if (run.ExitCode == 0) {
      // Wine renames over a read-only file.
      EXPECT_NE(run.Output.find("] Update completed successfully.\n"), std::string::npos);
      EXPECT_EQ(ReadFile(install / "Engine.dll"), "new engine");
      EXPECT_FALSE(fs::exists(install / ".backup"));
    } else {
      // Windows does not: one file that failed, then the restore.
      EXPECT_EQ(run.ExitCode, 1) << run.Output;
      EXPECT_NE(run.Output.find("] Warning: Failed to copy Engine.dll: "), std::string::npos)
          << run.Output;
      EXPECT_NE(run.Output.find("] Failed to copy files. Restoring backup...\n"),
                std::string::npos);
      EXPECT_EQ(ReadFile(install / "Engine.dll"), "old engine");
    }
    EXPECT_EQ(ListFiles(install / ".update-cache"), std::vector<std::string>{});
  }
}

struct WineLinkCase {
  const char* name;
  /// Where the link to the outside folder stands, relative to the installation.
  const char* link;
};

void PrintTo(const WineLinkCase& c, std::ostream* os) { *os << c.name; }

class WineUpdateLinkTest : public WineUpdateRunTest,
                           public ::testing::WithParamInterface<WineLinkCase> {};

// A Unix symbolic link on drive Z: is a reparse point to a Windows program.
// Windows removes a link as itself and the run goes on; Wine opens only what
// the link leads to, so the removal is refused and the run ends at the backup.
TEST_P(WineUpdateLinkTest, DeletingTheBackupNeverDeletesWhatALinkLeadsTo) {
  WriteFile(root / "outside" / "keep.txt", "keep");
  fs::create_directories((install / GetParam().link).parent_path());
  fs::create_directory_symlink(root / "outside", install / GetParam().link);

  const ProcessResult run = RunUpdate(Bounded());

  EXPECT_EQ(ReadFile(root / "outside" / "keep.txt"), "keep") << run.Output;
  if (run.ExitCode == 0) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(install / ".backup")));
  } else {
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_NE(run.Output.find("] Failed to create backup: cannot remove the link '" +
                              WindowsName(install / GetParam().link) + "' itself: "),
              std::string::npos)
        << run.Output;
    EXPECT_TRUE(fs::is_symlink(install / GetParam().link));
  }
}

INSTANTIATE_TEST_SUITE_P(Links, WineUpdateLinkTest,
                         ::testing::Values(WineLinkCase{"BackupFolderIsALink", ".backup"},
                                           WineLinkCase{"BackupFolderHoldsALink",
                                                        ".backup/folder link"}),
                         [](const auto& param) { return std::string(param.param.name); });

// Two entries that Windows takes for one file: the later one's bytes are
// installed, every time, and no worker races another over the file.
TEST_F(WineUpdateRunTest, EntriesThatDifferInCaseAloneAreOneFileAndTheLaterWins) {
  constexpr std::size_t kSize = 4 << 20;
  const std::string script =
      "import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
      "    z.writestr('Engine.dll', 'new engine')\n"
      "    z.writestr('Data/a.txt', b'1' * int(sys.argv[2]))\n"
      "    z.writestr('data/A.txt', b'2' * int(sys.argv[2]))\n";
  const auto zipped = RunProcess(
      "/usr/bin/python3", {"-c", script, packageZip.string(), std::to_string(kSize)}, "", "/");
  ASSERT_EQ(zipped.ExitCode, 0) << zipped.Output;

  for (int run = 0; run < 3; ++run) {
    const ProcessResult result = RunUpdate();
    ASSERT_EQ(result.ExitCode, 0) << "run " << run << ":\n" << result.Output;
    std::vector<std::string> variants;
    for (const auto& entry : fs::directory_iterator(install / "Data")) {
      std::string name = entry.path().filename().string();
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (name == "a.txt") variants.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(variants.size(), 1u) << "run " << run;
    EXPECT_TRUE(ReadFile(install / "Data" / variants[0]) == std::string(kSize, '2'))
        << "run " << run << ": the earlier entry's bytes";
  }
}

// Standard output that goes away. Every console write after it is lost, and
// the run goes on as with a live console: the log holds every line.
struct LostOutputCase {
  const char* name;
  /// The text after which the reader closes its end; empty: no standard
  /// output from the start, "-": a pipe whose reader has already gone.
  const char* closedAt;
  bool copyFails;
};

void PrintTo(const LostOutputCase& c, std::ostream* os) { *os << c.name; }

class WineUpdateLostOutputTest : public WineUpdateRunTest,
                                 public ::testing::WithParamInterface<LostOutputCase> {};

TEST_P(WineUpdateLostOutputTest, TheRunGoesOnAndTheLogKeepsEveryLine) {
  // Enough files that extraction and copy take a while after the reader
  // has gone, so that their lines are written into a closed pipe.
  for (int i = 0; i < 200; ++i) {
    WriteFile(package / "Data" / "Many" / ("file" + std::to_string(i) + ".txt"), "many");
  }
  Zip(package, packageZip);
  if (GetParam().copyFails) {
    fs::remove(install / "Data" / "level.txt");
    fs::create_directories(install / "Data" / "level.txt" / "x");
  }
  const std::map<std::string, std::string> before = TopLevelFiles(install);
  const std::vector<std::string> args = {updater.string(), "--manifest-url",
                                         server->BaseUrl() + "/manifest.json", "--install-dir",
                                         WindowsName(install)};
  const std::string closedAt = GetParam().closedAt;

  const ProcessResult run = closedAt.empty() ? RunProcessWithoutOutput(kWine, args, "", root.path())
                            : closedAt == "-"
                                ? RunProcessWithClosedOutput(kWine, args, "", root.path())
                                : RunProcessClosingOutputAt(kWine, args, "", root.path(), closedAt);

  if (closedAt.size() > 1) {
    EXPECT_NE(run.Output.find(closedAt), std::string::npos) << run.Output;
  }
  const std::vector<std::string> logged = LoggedTexts(install);
  auto logs = [&](const std::string& line) {
    return std::find(logged.begin(), logged.end(), line) != logged.end();
  };
  EXPECT_EQ(ListFiles(install / ".update-cache"), std::vector<std::string>{});
  if (!GetParam().copyFails) {
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(logs("Update completed successfully."));
    EXPECT_TRUE(logs("Game restarted."));
    EXPECT_EQ(logged.empty() ? "" : logged.back(),
              "===================== Updater Finished ========================");
    EXPECT_EQ(ReadFile(install / "Engine.dll"), "new engine");
    EXPECT_FALSE(fs::exists(install / ".backup"));
    EXPECT_TRUE(WaitForFile(install / "started.txt")) << "the game never ran";
    return;
  }
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_TRUE(logs("Failed to copy files. Restoring backup..."));
  EXPECT_TRUE(logs("Backup restored successfully."));
  EXPECT_EQ(logged.empty() ? "" : logged.back(), "Press any key to exit...");
  const std::map<std::string, std::string> after = TopLevelFiles(install);
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    EXPECT_TRUE(found != after.end() && found->second == bytes) << name << " changed";
  }
  EXPECT_FALSE(fs::exists(install / "started.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Readers, WineUpdateLostOutputTest,
    ::testing::Values(
        LostOutputCase{"GoneDuringTheExtraction", "Extracting ZIP to: ", false},
        LostOutputCase{"GoneDuringTheCopy", "Copying files to install directory...", false},
        LostOutputCase{"GoneBeforeAFailedCopy", "Extracting ZIP to: ", true},
        LostOutputCase{"GoneDuringAFailedCopy", "Copying files to install directory...", true},
        LostOutputCase{"GoneFromTheStart", "-", false},
        LostOutputCase{"NoneFromTheStart", "", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(WineUpdateRunTest, ARefusedInstallEndsWithExitCodeTwo) {
  TempDir folder;
  fs::copy_file(updater, folder / "QuillmarshUpdater.exe");

  ProcessResult run =
      RunProcess(kWine, {(folder / "QuillmarshUpdater.exe").string()}, "n\n", folder.path());
  run.Output = Plain(run.Output);

  EXPECT_EQ(run.ExitCode, 2) << run.Output;
  EXPECT_NE(run.Output.find("] Launch mode: standalone install (no arguments).\n"),
            std::string::npos)
      << run.Output;
  EXPECT_NE(run.Output.find("] Update cancelled.\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder / ".update-cache")) << "nothing was downloaded";
}

}  // namespace
}  // namespace Quillmarsh::Testing
