// The real updater executable against faults of the world around it: a server
// that goes away in the middle of the package, a full disk, a file that cannot
// be replaced, a log that cannot be written. It runs on a pseudo-terminal so
// that its colours are part of what is checked.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "shared/text/ascii.h"
#include "tests/support/immutable_flag.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/local_http_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/random_bytes.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"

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
    flags.clear();
    // Lazily, so that nothing still open in the folder keeps it mounted.
    if (mounted) umount2(install.c_str(), MNT_DETACH);
  }

  void MountInstallation(int mebibytes) {
    fs::create_directories(install);
    const std::string options = "size=" + std::to_string(mebibytes) + "m";
    if (mount("tmpfs", install.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted = true;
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
  /// Where the manifest sends the download; empty for the package here.
  std::string downloadUrl;
  std::atomic<int> manifestRequests{0};
  bool mounted = false;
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

  EXPECT_EQ(run.ExitCode, c.exitCode) << run.Output;
  ExpectShownInOrder(run.Output, c.lines);
  EXPECT_EQ(run.Output.find("Press any key") == std::string::npos, c.exitCode == 0);
  EXPECT_EQ(
      run.Output.find("] \x1b[92m\x1b[40mBackup restored successfully.\n") != std::string::npos,
      c.restored);
  EXPECT_EQ(fs::exists(install / ".backup"), c.restored) << "kept only after a restore";
  EXPECT_EQ(ListFiles(install / ".update-cache"), std::vector<std::string>{})
      << "the package and the extraction folder are gone";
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
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        // The kernel ends the connection of a server killed with -9 in an
        // orderly way, with the bytes it had sent still delivered.
        FaultCase{"ServerGoneMidDownload", 0,
                  [](FaultTest& t) { ServeAQuarterOfThePackage(t, false); }, 1,
                  DownloadFailed({kWhite,
                                  "Failed to download ZIP: Transferred a partial file: transfer "
                                  "closed with 15000 bytes remaining to read\n"}),
                  false, true},
        FaultCase{
            "ConnectionResetMidDownload", 0,
            [](FaultTest& t) { ServeAQuarterOfThePackage(t, true); }, 1,
            DownloadFailed({kWhite, "Failed to download ZIP: ", ": Connection reset by peer\n"}),
            false, true},
        // 4 MiB: the 2.5 MiB package fits once, not a second time extracted.
        FaultCase{"DiskFullDuringExtraction",
                  4,
                  [](FaultTest& t) {
                    WriteFile(t.package / "Data" / "big.bin", RandomBytes(2560 * 1024));
                  },
                  1,
                  {{kWhite, "Extracting ZIP to: "},
                   {kWhite, "Failed to extract ZIP: cannot write file '",
                    "/Data/big.bin': No space left on device\n"},
                   {kGreen, "Backup restored successfully.\n"},
                   {kRed, "Press any key to exit...\n"}},
                  true,
                  true},
        // 4 MiB: the 1.6 MiB package fits downloaded and extracted, not a
        // third time in the installation. The executables and libraries are
        // small, so their restore finds room in the pages they free.
        FaultCase{
            "DiskFullDuringCopy",
            4,
            [](FaultTest& t) {
              WriteFile(t.package / "Data" / "big.bin", RandomBytes(1640 * 1024));
            },
            1,
            {{kYellow, "Warning: Failed to copy Data/big.bin: ", ": No space left on device\n"},
             {kRed, "Failed to copy files: ", " files could not be copied.\n"},
             {kWhite, "Failed to copy files. Restoring backup...\n"},
             {kGreen, "Backup restored successfully.\n"},
             {kRed, "Press any key to exit...\n"}},
            true,
            true},
        // The restore cannot write it either, and does not need to.
        FaultCase{"ImmutableInstallationFile",
                  0,
                  [](FaultTest& t) { t.SetImmutable(t.install / "Engine.dll"); },
                  1,
                  {{kYellow, "Warning: Failed to copy Engine.dll: cannot open '",
                    "Engine.dll' for writing: Operation not permitted\n"},
                   {kRed, "Failed to copy files: 1 of 3 files could not be copied.\n"},
                   {kWhite, "Failed to copy files. Restoring backup...\n"},
                   {kRed, "Failed to restore Engine.dll: cannot open '",
                    "Engine.dll' for writing: Operation not permitted\n"},
                   {kGreen, "Backup restored successfully.\n"},
                   {kRed, "Press any key to exit...\n"}},
                  true,
                  true},
        // Before the log file is named: the console alone shows it, and
        // nothing is asked of the server.
        FaultCase{"LogsIsAFile",
                  0,
                  [](FaultTest& t) { WriteFile(t.install / "Logs", "in the way"); },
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
                  [](FaultTest& t) {
                    fs::create_directories(t.install / "Logs");
                    t.SetImmutable(t.install / "Logs");
                  },
                  0,
                  {{kCyan, "===================== Updater Started ========================\n"},
                   {kGreen, "ZIP downloaded successfully. Size: "},
                   {kGreen, "Files copied successfully.\n"},
                   {kGreen, "Update completed successfully.\n"},
                   {kCyan, "===================== Updater Finished ========================\n"}},
                  false,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Quillmarsh::Testing
