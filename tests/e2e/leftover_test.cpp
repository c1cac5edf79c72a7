// Runs of the real updater killed halfway, as when a player closes the
// console window, and the normal run after them: it removes what the killed
// run left (temporary files beside destinations, the package and the
// extraction folder) and what earlier runs left of the same names, and
// nothing else: near misses stay, links go as links, the log folder stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/local_http_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs_mount.h"
#include "updater/support/leftovers.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;

/// The updater started with its standard input held open (so a question
/// waits for an answer) and its output going to a file, to be killed.
class KillableRun {
 public:
  KillableRun(const std::vector<std::string>& args, const fs::path& output) {
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    inputEnd_ = input[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string program = UpdaterExecutable().string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int error =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    if (error != 0) throw std::runtime_error("posix_spawn failed");
  }
  ~KillableRun() {
    Kill();
    ::close(inputEnd_);
  }
  KillableRun(const KillableRun&) = delete;
  KillableRun& operator=(const KillableRun&) = delete;

  /// Kills the run as soon as seen() holds; false when the run ended first or
  /// a minute went by.
  bool KillWhen(const std::function<bool()>& seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      if (seen()) {
        Kill();
        return true;
      }
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

 private:
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int inputEnd_ = -1;
};

constexpr const char* kGuid = "0f8e2c1a-7b3d-4e5f-9a0b-1c2d3e4f5a6b";

std::string Temporary(const char* guid = kGuid) {
  return std::string(".quillmarsh-") + guid + ".tmp";
}

/// The names below folder (links not entered) that are the updater's own.
std::vector<std::string> UpdatersNamesBelow(const fs::path& folder) {
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    if (Updater::IsTemporaryFileName(name) || Updater::IsPackageName(name) ||
        Updater::IsExtractionFolderName(name)) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

bool HasTemporaryFile(const fs::path& folder) {
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    if (Updater::IsTemporaryFileName(it->path().filename().string())) return true;
  }
  return false;
}

class LeftoverTest : public ::testing::Test {
 public:
  void SetUp() override {
    server = std::make_unique<LocalHttpServer>([this](httplib::Server& s) {
      s.Get("/manifest.json", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"version":"2.0.0","downloadUrl":")" + server->BaseUrl() +
                                 R"(/package.zip","sha256Hash":")" + packageDigest + R"("})",
                             "application/json");
      });
      s.Get("/package.zip", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(ReadFile(packageZip), "application/zip");
      });
    });
  }

  void MakeInstallationAndPackage() {
    WriteFile(install / "Quillmarsh", "#!/bin/sh\n");
    fs::permissions(install / "Quillmarsh", fs::perms(0755));
    WriteFile(install / "Engine.dll", "old engine");
    WriteFile(install / "Data" / "level.txt", "old level");
    WriteFile(package / "Engine.dll", "new engine");
    WriteFile(package / "Data" / "level.txt", "new level");
  }

  void ZipPackage() {
    const ProcessResult zip =
        RunProcess("/usr/bin/zip", {"-q0r", packageZip.string(), "."}, "", package);
    ASSERT_EQ(zip.ExitCode, 0) << zip.Output;
    packageDigest = Sha256Of(packageZip);
  }

  std::vector<std::string> Arguments() const {
    return {"--manifest-url", server->BaseUrl() + "/manifest.json", "--install-dir",
            install.string()};
  }

  /// What earlier runs might have left, among names that are not theirs and
  /// links that lead out of the installation.
  void PlantLeftovers() {
    WriteFile(outside / "kept.txt", "outside");
    WriteFile(install / Temporary(), "cut restore");
    fs::create_directory_symlink(
        outside, install / "Data" / Temporary("11111111-2222-4333-8444-555555555555"));
    WriteFile(cache / ("quillmarsh_update_" + std::string(kGuid) + ".zip"), "cut package");
    WriteFile(cache / ("quillmarsh_extract_" + std::string(kGuid)) / "Data" / "a.bin", "extracted");
    fs::create_directory_symlink(outside, cache /
                                              "quillmarsh_extract_11111111-2222-4333-8444-"
                                              "555555555555");
    for (const fs::path& nearMiss : NearMisses()) WriteFile(nearMiss, "not the updater's");
    WriteFile(install / "Logs" / "keep.txt", "the player's");
  }

  std::vector<fs::path> NearMisses() const {
    return {install / ".quillmarsh-notaguid.tmp", install / "Data" / (Temporary() + ".bak"),
            cache / "quillmarsh_update_x.zip",
            cache / ("quillmarsh_extract_" + std::string(kGuid) + ".old")};
  }

  /// After a normal run: none of the updater's names anywhere, everything
  /// else as it was.
  void ExpectOnlyWhatIsNotTheUpdatersLeft() {
    EXPECT_EQ(UpdatersNamesBelow(install), std::vector<std::string>{});
    EXPECT_EQ(UpdatersNamesBelow(cache), std::vector<std::string>{});
    for (const fs::path& nearMiss : NearMisses()) {
      EXPECT_EQ(ReadFile(nearMiss), "not the updater's") << nearMiss;
    }
    EXPECT_EQ(ListFiles(outside), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(ReadFile(outside / "kept.txt"), "outside");
    EXPECT_EQ(ReadFile(install / "Logs" / "keep.txt"), "the player's");
    EXPECT_GE(ListFiles(install / "Logs").size(), 2u) << "the killed run's log stays";
    EXPECT_FALSE(fs::exists(install / ".backup"));
    EXPECT_EQ(ReadFile(install / "Engine.dll"), "new engine");
  }

  TempDir root;
  fs::path install = root / "install";
  fs::path package = root / "package";
  fs::path packageZip = root / "package.zip";
  fs::path outside = root / "outside";
  fs::path cache = install / ".update-cache";
  std::string packageDigest;
  std::unique_ptr<TmpfsMount> disk;
  std::unique_ptr<LocalHttpServer> server;
};

TEST_F(LeftoverTest, ARunKilledDuringACopyAcrossFileSystemsIsCleanedUpByTheNext) {
  disk = std::make_unique<TmpfsMount>(install, 512);
  if (!disk->Supported()) GTEST_SKIP() << disk->Reason();
  MakeInstallationAndPackage();
  // Large enough that each copy takes a while under its temporary name.
  for (unsigned i = 0; i < 6; ++i) {
    WriteFile(package / "Data" / ("big" + std::to_string(i) + ".bin"),
              RandomBytes(8 * 1024 * 1024, 20 + i));
  }
  ZipPackage();
  // The download and the extraction on another file system, so the copy
  // copies.
  fs::create_directories(root / "cache");
  fs::create_directory_symlink(root / "cache", cache);

  bool killedMidCopy = false;
  for (int attempt = 0; attempt < 5 && !killedMidCopy; ++attempt) {
    KillableRun run(Arguments(), root / "killed.txt");
    killedMidCopy = run.KillWhen([&] { return HasTemporaryFile(install / "Data"); }) &&
                    HasTemporaryFile(install / "Data");
  }
  ASSERT_TRUE(killedMidCopy) << "no run was caught in the middle of a copy";
  ASSERT_NE(UpdatersNamesBelow(root / "cache"), std::vector<std::string>{})
      << "the killed run left its package";
  PlantLeftovers();

  const ProcessResult run = RunProcess(UpdaterExecutable(), Arguments(), "", root.path());

  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output.find("Warning:"), std::string::npos) << run.Output;
  ExpectOnlyWhatIsNotTheUpdatersLeft();
  EXPECT_EQ(ReadFile(install / "Data" / "big5.bin"), RandomBytes(8 * 1024 * 1024, 25));
}

TEST_F(LeftoverTest, ARunKilledAfterItsDownloadIsCleanedUpByTheNext) {
  MakeInstallationAndPackage();
  ZipPackage();
  // The skin question holds the run after the download, before the backup.
  fs::create_directories(install / "Skins" / "Brindlecove");
  {
    KillableRun run(Arguments(), root / "killed.txt");
    ASSERT_TRUE(run.KillWhen([&] {
      return ReadFile(root / "killed.txt").find("Do you want to overwrite") != std::string::npos;
    })) << ReadFile(root / "killed.txt");
  }
  ASSERT_EQ(UpdatersNamesBelow(cache).size(), 1u) << "the killed run left its package";
  PlantLeftovers();

  const ProcessResult run = RunProcess(UpdaterExecutable(), Arguments(), "y\n", root.path());

  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output.find("Warning: Failed"), std::string::npos) << run.Output;
  ExpectOnlyWhatIsNotTheUpdatersLeft();
}

}  // namespace
}  // namespace Quillmarsh::Testing
