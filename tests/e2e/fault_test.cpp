// The real updater executable against faults of the world around it: a server
// that goes away in the middle of the package, a full disk, a file that cannot
// be replaced, links, pipes and running programs where files are replaced, a
// log that cannot be written. It runs on a pseudo-terminal so
// that its colours are part of what is checked.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "shared/text/ascii.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/immutable_flag.h"
#include "tests/support/local_http_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/random_bytes.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs_mount.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;

/// The executables and libraries at the top of the installation, by name.
std::map<std::string, std::string> TopLevelBinaries(const fs::path& install) {
  std::map<std::string, std::string> binaries;
  for (const auto& entry : fs::directory_iterator(install)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && (Shared::Text::EndsWithAsciiIgnoreCase(name, ".exe") ||
                                    Shared::Text::EndsWithAsciiIgnoreCase(name, ".dll"))) {
      binaries[name] = ReadFile(entry.path());
    }
  }
  return binaries;
}

// The console's ANSI foreground codes for the colours these endings use.
constexpr const char* kWhite = "97";
constexpr const char* kRed = "91";
constexpr const char* kGreen = "92";
constexpr const char* kYellow = "93";
constexpr const char* kCyan = "96";

/// A status line as the terminal shows it: its text in its colour on black,
/// beginning with `starts` and ending with `ends` (both counted with the
/// line end, so starts "X\n" is the whole line X).
struct Shown {
  const char* colour;
  std::string starts;
  std::string ends = "\n";
};

/// Checks that the lines appear in output in this order.
void ExpectShownInOrder(const std::string& output, const std::vector<Shown>& lines) {
  std::size_t from = 0;
  for (const Shown& line : lines) {
    const std::string colours = std::string("] \x1b[") + line.colour + "m\x1b[40m";
    const std::size_t at = output.find(colours + line.starts, from);
    ASSERT_NE(at, std::string::npos)
        << "missing, in its colour and place: " << line.starts << "\n--- output:\n"
        << output;
    const std::size_t start = at + colours.size();
    const std::size_t end = output.find('\n', start);
    const std::string text = output.substr(start, end + 1 - start);
    EXPECT_TRUE(text.ends_with(line.ends))
        << "the line '" << text << "' does not end in '" << line.ends << "'";
    from = end + 1;
  }
}

class FaultTest;

struct FaultCase {
  const char* name;
  /// The size of a tmpfs mounted at the installation folder; 0 for none.
  int tmpfsMiB;
  /// Arranges the fault; may skip the test where the machine lacks a feature.
  std::function<void(FaultTest&)> arrange;
  int exitCode;
  std::vector<Shown> lines;
  /// The backup was restored over the installation.
  bool restored;
  /// The run's log file was written.
  bool logged;
  /// Further checks of what the run left.
  std::function<void(FaultTest&)> check = {};
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultTest : public ::testing::TestWithParam<FaultCase> {
 public:
  void SetUp() override {
    server = std::make_unique<LocalHttpServer>([this](httplib::Server& s) {
      s.Get("/manifest.json", [this](const httplib::Request&, httplib::Response& response) {
        ++manifestRequests;
        const std::string url =
            downloadUrl.empty() ? server->BaseUrl() + "/package.zip" : downloadUrl;
        response.set_content(R"({"version":"2.0.0","downloadUrl":")" + url + R"(","sha256Hash":")" +
                                 packageDigest + R"("})",
                             "application/json");
      });
      s.Get("/package.zip", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(ReadFile(packageZip), "application/zip");
      });
    });
  }

  void TearDown() override {
    if (running > 0) {
      ::kill(running, SIGKILL);
      ::waitpid(running, nullptr, 0);
    }
    flags.clear();
    disk.reset();
  }

  void MountInstallation(int mebibytes) {
    disk = std::make_unique<TmpfsMount>(install, mebibytes);
    if (!disk->Supported()) GTEST_SKIP() << disk->Reason();
  }

  /// The download and the extraction on another file system than the
  /// installation, through a folder link: the copy then has to copy.
  void MoveCacheElsewhere() {
    fs::create_directories(root / "cache");
    fs::create_directory_symlink(root / "cache", install / ".update-cache");
  }

  /// Starts a copy of a real program as the installation's file and leaves it
  /// running; the kernel refuses to open a running program for writing.
  void RunAsProgram(const fs::path& file) {
    fs::copy_file("/bin/sleep", file, fs::copy_options::overwrite_existing);
    const std::string path = file.string();
    char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("60"), nullptr};
    // posix_spawn returns once the program runs in the child.
    ASSERT_EQ(::posix_spawn(&running, path.c_str(), nullptr, nullptr, argv, environ), 0);
  }

  void MakeInstallationAndPackage() {
    WriteFile(install / "Quillmarsh", "#!/bin/sh\n: > game-started.txt\n");
    fs::permissions(install / "Quillmarsh", fs::perms(0755));
    WriteFile(install / "Engine.dll", "old engine");
    WriteFile(install / "Tool.exe", "old tool");
    WriteFile(install / "Data" / "level.txt", "old level");

    WriteFile(package / "Engine.dll", "new engine");
    WriteFile(package / "Tool.exe", "new tool");
    WriteFile(package / "Data" / "level.txt", "new level");
  }

  void SetImmutable(const fs::path& path) {
    flags.push_back(std::make_unique<ImmutableFlag>(path));
    if (!flags.back()->Supported()) GTEST_SKIP() << "no immutable attribute on " << path;
  }

  ProcessResult RunUpdate() {
    return RunProcessOnTerminal(
        UpdaterExecutable(),
        {"--manifest-url", server->BaseUrl() + "/manifest.json", "--install-dir", install.string()},
        "", root.path());
  }

  TempDir root;
  fs::path install = root / "install";
  fs::path package = root / "package";
  fs::path packageZip = root / "package.zip";
  std::string packageDigest;
  /// What the run under test printed.
  std::string output;
  /// Where the manifest sends the download; empty for the package here.
  std::string downloadUrl;
  std::atomic<int> manifestRequests{0};
  std::unique_ptr<TmpfsMount> disk;
  pid_t running = -1;
  std::unique_ptr<LocalHttpServer> server;
  std::unique_ptr<RawHttpServer> rawServer;
  std::vector<std::unique_ptr<ImmutableFlag>> flags;
};

/// A server that announces 20000 bytes, sends a quarter of them and is gone;
/// with reset, the connection is torn down as by a crashed host.
void ServeAQuarterOfThePackage(FaultTest& t, bool reset) {
  t.rawServer = std::make_unique<RawHttpServer>([reset](RawHttpConnection& connection) {
    connection.Send(
        "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 20000\r\n\r\n" +
        RandomBytes(5000));
    if (reset) connection.ResetOnClose();
  });
  t.downloadUrl = t.rawServer->BaseUrl() + "/package.zip";
}

/// The download's ending, after the step's own line with the client's words.
std::vector<Shown> DownloadFailed(const Shown& reason) {
  return {reason,
          {kRed, "Failed to download ZIP. Aborting update.\n"},
          {kRed, "Press any key to exit...\n"}};
}

TEST_P(FaultTest, EndsAsItShouldWithTheInstallationAsItWas) {
  const FaultCase& c = GetParam();
  if (c.tmpfsMiB > 0) MountInstallation(c.tmpfsMiB);
  if (IsSkipped()) return;
  MakeInstallationAndPackage();
  c.arrange(*this);
  if (IsSkipped()) return;
  // Stored, so the sizes on the disk are the sizes the cases reckon with.
  fs::remove(packageZip);
  const ProcessResult zip =
      RunProcess("/usr/bin/zip", {"-q0r", packageZip.string(), "."}, "", package);
  ASSERT_EQ(zip.ExitCode, 0) << zip.Output;
  packageDigest = Sha256Of(packageZip);
  const std::map<std::string, std::string> before = TopLevelBinaries(install);

  const ProcessResult run = RunUpdate();
  output = run.Output;

  EXPECT_EQ(run.ExitCode, c.exitCode) << run.Output;
  ExpectShownInOrder(run.Output, c.lines);
  EXPECT_EQ(run.Output.find("Press any key") == std::string::npos, c.exitCode == 0);
  EXPECT_EQ(
      run.Output.find("] \x1b[92m\x1b[40mBackup restored successfully.\n") != std::string::npos ||
          run.Output.find("] \x1b[91m\x1b[40mFailed to restore backup: ") != std::string::npos,
      c.restored);
  EXPECT_EQ(fs::exists(install / ".backup"), c.restored) << "kept only after a restore";
  EXPECT_EQ(ListFiles(install / ".update-cache"), std::vector<std::string>{})
      << "the package and the extraction folder are gone";
  for (const std::string& file : ListFiles(install)) {
    EXPECT_EQ(file.find(".quillmarsh-"), std::string::npos) << "a temporary file is left: " << file;
  }
  if (fs::is_directory(install / "Logs")) {
    EXPECT_EQ(ListFiles(install / "Logs").size(), c.logged ? 1u : 0u);
  } else {
    // The run ended before it could touch anything.
    EXPECT_EQ(ReadFile(install / "Logs"), "in the way");
    EXPECT_EQ(manifestRequests, 0);
    EXPECT_FALSE(fs::exists(install / ".update-cache"));
  }
  if (c.exitCode == 0) {
    EXPECT_EQ(TopLevelBinaries(install),
              (std::map<std::string, std::string>{{"Engine.dll", "new engine"},
                                                  {"Tool.exe", "new tool"}}));
  } else {
    EXPECT_EQ(TopLevelBinaries(install), before) << "the executables and libraries as they were";
  }
  if (c.check) c.check(*this);
}

/// On an 8 MiB installation with a 3 MiB executable and its backup, a package
/// on another file system with a 1 MiB successor and 6 MiB more: the copy
/// fills the disk. Which files fail depends on the order of the walk; each is
/// wholly old or wholly new.
void FillTheDiskDuringTheCopy(FaultTest& t) {
  t.MoveCacheElsewhere();
  WriteFile(t.install / "Tool.exe", RandomBytes(3 * 1024 * 1024, 1));
  WriteFile(t.package / "Tool.exe", RandomBytes(1024 * 1024, 2));
  for (unsigned i = 0; i < 6; ++i) {
    WriteFile(t.package / "Data" / ("fill" + std::to_string(i) + ".bin"),
              RandomBytes(1024 * 1024, 10 + i));
  }
}

void ExpectTheDiskFilledUp(FaultTest& t) {
  EXPECT_EQ(ReadFile(t.install / ".backup" / "Tool.exe"), RandomBytes(3 * 1024 * 1024, 1));
  int fills = 0;
  for (const auto& entry : fs::directory_iterator(t.install / "Data")) {
    fills += entry.path().filename().string().starts_with("fill");
  }
  // The last that failed did not find 1 MiB: less than a copy of the
  // executable needs beyond the room its successor frees.
  EXPECT_LT(fills, 6) << "the disk filled up";
}

/// No file of the backup was reported as not restored.
void ExpectNothingFailedToRestore(FaultTest& t) {
  EXPECT_EQ(t.output.find("Failed to restore"), std::string::npos) << t.output;
}

/// Whether a folder of the installation's file system lists its newest
/// name first, as tmpfs has done for most of its life.
bool ListsNewestFirst(const fs::path& install) {
  const fs::path probe = install / "probe";
  WriteFile(probe / "older", "");
  WriteFile(probe / "newer", "");
  const bool newestFirst = fs::directory_iterator(probe)->path().filename() == "newer";
  fs::remove_all(probe);
  return newestFirst;
}

/// Every file and folder below folder.
std::uintmax_t CountBelow(const fs::path& folder) {
  std::uintmax_t count = 0;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) ++count;
  return count;
}

/// Leaves the installation's tmpfs inodes enough for the run up to the end
/// of its extraction, and for two of the eight folders the copy then makes
/// after the top-level files; a hard link needs one more, so no link of the
/// restore can be made.
void StarveTheCopyOfInodes(FaultTest& t) {
  if (!ListsNewestFirst(t.install)) {
    GTEST_SKIP() << "this tmpfs lists names oldest first, so the copy would meet the folders "
                    "before it replaces any top-level file";
  }
  for (int i = 0; i < 8; ++i) {
    WriteFile(t.package / ("New" + std::to_string(i)) / "file.txt", "new");
  }
  // The log folder and file, the cache folder, the package, the backup
  // folder with its two files, the extraction folder and the package's
  // files and folders extracted.
  const std::uintmax_t run = 8 + CountBelow(t.package);
  ASSERT_TRUE(t.disk->LimitInodes(t.disk->UsedInodes() + run));
}

/// Waits a little for a file that a started program writes.
bool AppearsSoon(const fs::path& file) {
  for (int i = 0; i < 100 && !fs::exists(file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fs::exists(file);
}

/// The lines of a successful run's copy and ending.
std::vector<Shown> Completed(std::vector<Shown> first = {}) {
  first.push_back({kGreen, "Files copied successfully.\n"});
  first.push_back({kGreen, "Update completed successfully.\n"});
  first.push_back({kGreen, "Game restarted.\n"});
  return first;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        // The kernel ends the connection of a server killed with -9 in an
        // orderly way, with the bytes it had sent still delivered.
        FaultCase{"ServerGoneMidDownload", 0,
                  [](FaultTest& f) { ServeAQuarterOfThePackage(f, false); }, 1,
                  DownloadFailed({kWhite,
                                  "Failed to download ZIP: Transferred a partial file: transfer "
                                  "closed with 15000 bytes remaining to read\n"}),
                  false, true},
        FaultCase{
            "ConnectionResetMidDownload", 0,
            [](FaultTest& f) { ServeAQuarterOfThePackage(f, true); }, 1,
            DownloadFailed({kWhite, "Failed to download ZIP: ", ": Connection reset by peer\n"}),
            false, true},
        // 4 MiB: the 2.5 MiB package fits once, not a second time extracted.
        FaultCase{
            "DiskFullDuringExtraction",
            4,
            [](FaultTest& f) {
              WriteFile(f.package / "Data" / "big.bin", RandomBytes(2560 * 1024));
            },
            1,
            // The workers write side by side, so which file meets the
            // full disk first, big.bin or the small file beside it, is
            // up to timing; the first of them in the archive is named.
            {{kWhite, "Extracting ZIP to: "},
             {kWhite, "Failed to extract ZIP: cannot write file '", "': No space left on device\n"},
             {kGreen, "Backup restored successfully.\n"},
             {kRed, "Press any key to exit...\n"}},
            true,
            true},
        // 4 MiB: the 1.6 MiB package fits downloaded and extracted; on one file
        // system the copy renames, so it needs no room of its own.
        FaultCase{"CopyOnOneFileSystemNeedsNoSpace", 4,
                  [](FaultTest& f) {
                    WriteFile(f.package / "Data" / "big.bin", RandomBytes(1640 * 1024));
                  },
                  0, Completed(), false, true},
        // The package arrives on another file system, so the copy has to
        // copy, and the 5 MiB file does not fit the 4 MiB installation. Its
        // temporary copy is removed, and the restore finds room.
        FaultCase{
            "DiskFullDuringCopy",
            4,
            [](FaultTest& f) {
              f.MoveCacheElsewhere();
              WriteFile(f.package / "Data" / "big.bin", RandomBytes(5 * 1024 * 1024));
            },
            1,
            {{kYellow, "Warning: Failed to copy Data/big.bin: ", ": No space left on device\n"},
             {kRed, "Failed to copy files: 1 of 4 files could not be copied.\n"},
             {kWhite, "Failed to copy files. Restoring backup...\n"},
             {kGreen, "Backup restored successfully.\n"},
             {kRed, "Press any key to exit...\n"}},
            true,
            true,
            [](FaultTest& f) {
              EXPECT_TRUE(fs::is_symlink(f.install / ".update-cache")) << "the folder link is kept";
              EXPECT_EQ(ReadFile(f.install / "Data" / "level.txt"), "new level");
            }},
        // As above, but the files that do fit leave the disk full for the
        // restore: the 3 MiB executable goes back all the same, since the
        // restore links the backup's file instead of copying it.
        FaultCase{"DiskFullDuringCopyAndRestore",
                  8,
                  [](FaultTest& f) { FillTheDiskDuringTheCopy(f); },
                  1,
                  {{kRed, "Failed to copy files: "},
                   {kWhite, "Failed to copy files. Restoring backup...\n"},
                   {kGreen, "Backup restored successfully.\n"},
                   {kRed, "Press any key to exit...\n"}},
                  true,
                  true,
                  ExpectTheDiskFilledUp},
        // The same with a locked library, which can be neither replaced nor
        // written back, and needs neither: it is as it was.
        FaultCase{"DiskFullDuringCopyAndRestoreWithALockedLibrary",
                  8,
                  [](FaultTest& f) {
                    FillTheDiskDuringTheCopy(f);
                    f.SetImmutable(f.install / "Engine.dll");
                  },
                  1,
                  {{kRed, "Failed to copy files: "},
                   {kWhite, "Failed to copy files. Restoring backup...\n"},
                   {kGreen, "Backup restored successfully.\n"},
                   {kRed, "Press any key to exit...\n"}},
                  true,
                  true,
                  [](FaultTest& f) {
                    ExpectTheDiskFilledUp(f);
                    ExpectNothingFailedToRestore(f);
                  }},
        // No inode left when the copy makes its folders, after it replaced
        // the top-level files: the restore cannot link, and renames the
        // backup's files into place instead.
        FaultCase{"NoInodeLeftForCopyAndRestore",
                  16,
                  [](FaultTest& f) { StarveTheCopyOfInodes(f); },
                  1,
                  {{kRed,
                    "Failed to copy files: filesystem error: cannot create directories: No space "
                    "left on device ["},
                   {kWhite, "Failed to copy files. Restoring backup...\n"},
                   {kGreen, "Backup restored successfully.\n"},
                   {kRed, "Press any key to exit...\n"}},
                  true,
                  true},
        // The restore cannot write it either, and does not need to: the
        // copy never replaced it.
        FaultCase{"ImmutableInstallationFile",
                  0,
                  [](FaultTest& f) { f.SetImmutable(f.install / "Engine.dll"); },
                  1,
                  {{kYellow, "Warning: Failed to copy Engine.dll: cannot replace '",
                    "/Engine.dll': Operation not permitted\n"},
                   {kRed, "Failed to copy files: 1 of 3 files could not be copied.\n"},
                   {kWhite, "Failed to copy files. Restoring backup...\n"},
                   {kGreen, "Backup restored successfully.\n"},
                   {kRed, "Press any key to exit...\n"}},
                  true,
                  true,
                  ExpectNothingFailedToRestore},
        // A package that carries files for the backup folder, and a file
        // where the installation has a folder, so that a restore follows: the
        // restore puts back the installation's own files, from a backup the
        // package could not touch.
        FaultCase{
            "PackageCarriesBackupFiles",
            0,
            [](FaultTest& f) {
              WriteFile(f.package / ".backup" / "Engine.dll", "the package's engine");
              WriteFile(f.package / ".backup" / "Tool.exe", "the package's tool");
              WriteFile(f.package / "Saves", "a file");
              WriteFile(f.install / "Saves" / "slot1", "a save");
            },
            1,
            {{kGreen, "Backup restored successfully.\n"}, {kRed, "Press any key to exit...\n"}},
            true,
            true,
            [](FaultTest& f) {
              EXPECT_EQ(ReadFile(f.install / ".backup" / "Engine.dll"), "old engine");
              EXPECT_EQ(ReadFile(f.install / ".backup" / "Tool.exe"), "old tool");
            }},
        // Links at destinations are replaced, never written through.
        FaultCase{"FileLinksAtDestinations", 0,
                  [](FaultTest& f) {
                    WriteFile(f.root / "outside" / "tool.bin", "outside tool");
                    fs::remove(f.install / "Tool.exe");
                    fs::create_symlink(f.root / "outside" / "tool.bin", f.install / "Tool.exe");
                    fs::create_symlink(f.root / "outside" / "notes.txt", f.install / "notes.txt");
                    WriteFile(f.package / "notes.txt", "new notes");
                  },
                  0, Completed(), false, true,
                  [](FaultTest& f) {
                    EXPECT_EQ(ReadFile(f.root / "outside" / "tool.bin"), "outside tool");
                    EXPECT_FALSE(fs::exists(f.root / "outside" / "notes.txt"));
                    EXPECT_FALSE(fs::is_symlink(f.install / "Tool.exe"));
                    EXPECT_FALSE(fs::is_symlink(f.install / "notes.txt"));
                    EXPECT_EQ(ReadFile(f.install / "notes.txt"), "new notes");
                  }},
        // A folder link is the user's choice of where a folder lives.
        FaultCase{"FolderLinkIsFollowedAndKept", 0,
                  [](FaultTest& f) {
                    fs::create_directories(f.root / "elsewhere");
                    fs::rename(f.install / "Data", f.root / "elsewhere" / "Data");
                    fs::create_directory_symlink(f.root / "elsewhere" / "Data", f.install / "Data");
                  },
                  0, Completed(), false, true,
                  [](FaultTest& f) {
                    EXPECT_TRUE(fs::is_symlink(f.install / "Data"));
                    EXPECT_EQ(ReadFile(f.root / "elsewhere" / "Data" / "level.txt"), "new level");
                  }},
        // Named pipes: at the top, skipped by the backup; where the package
        // puts a file, replaced. Opening either would wait forever.
        FaultCase{"NamedPipes", 0,
                  [](FaultTest& f) {
                    ASSERT_EQ(::mkfifo((f.install / "pipe.dll").c_str(), 0644), 0);
                    fs::remove(f.install / "Data" / "level.txt");
                    ASSERT_EQ(::mkfifo((f.install / "Data" / "level.txt").c_str(), 0644), 0);
                  },
                  0, Completed({{kWhite, "Backup created with 2 files.\n"}}), false, true,
                  [](FaultTest& f) {
                    EXPECT_EQ(fs::status(f.install / "pipe.dll").type(), fs::file_type::fifo);
                    EXPECT_EQ(ReadFile(f.install / "Data" / "level.txt"), "new level");
                  }},
        // The package's permission bits replace the installed file's: the
        // game, installed without its execute bit, can be started again.
        FaultCase{"NewPermissionBits", 0,
                  [](FaultTest& f) {
                    fs::permissions(f.install / "Quillmarsh", fs::perms(0644));
                    fs::copy_file(f.install / "Quillmarsh", f.package / "Quillmarsh");
                    fs::permissions(f.package / "Quillmarsh", fs::perms(0755));
                  },
                  0, Completed(), false, true,
                  [](FaultTest& f) {
                    EXPECT_EQ(fs::status(f.install / "Quillmarsh").permissions(), fs::perms(0755));
                    EXPECT_TRUE(AppearsSoon(f.install / "game-started.txt"));
                  }},
        // A program that runs from the installation while it is updated.
        FaultCase{"RunningExecutableReplaced", 0,
                  [](FaultTest& f) { f.RunAsProgram(f.install / "Tool.exe"); }, 0, Completed(),
                  false, true},
        // Before the log file is named: the console alone shows it, and
        // nothing is asked of the server.
        FaultCase{"LogsIsAFile",
                  0,
                  [](FaultTest& f) { WriteFile(f.install / "Logs", "in the way"); },
                  1,
                  {{kWhite,
                    "Unexpected error: std::filesystem::filesystem_error: filesystem error: "
                    "cannot create directories: Not a directory [",
                    "/install/Logs]\n"},
                   {kRed, "Press any key to exit...\n"}},
                  false,
                  false},
        // The log file cannot be created: its lines are lost, the run is not.
        FaultCase{"LogFileCannotBeCreated",
                  0,
                  [](FaultTest& f) {
                    fs::create_directories(f.install / "Logs");
                    f.SetImmutable(f.install / "Logs");
                  },
                  0,
                  {{kCyan, "===================== Updater Started ========================\n"},
                   {kGreen, "ZIP downloaded successfully. Size: "},
                   {kGreen, "Files copied successfully.\n"},
                   {kGreen, "Update completed successfully.\n"},
                   {kCyan, "===================== Updater Finished ========================\n"}},
                  false,
                  false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace Quillmarsh::Testing
