// The real updater and users other than root: run as nobody, since root
// passes every permission test, a folder it may not look into is no folder to
// it; run as root over nobody's installation, as through sudo, it leaves
// nobody's files nobody's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "tests/e2e/e2e_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/local_http_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;

// setpriv can start the updater with nobody's real and effective user and group ids and no
// supplementary groups, so the kernel checks its file access as it would an ordinary user's.
constexpr const char* kSetpriv = "/usr/bin/setpriv";

/// Gives the tree below folder to nobody, so the updater may write there.
void GiveToNobody(const fs::path& folder) {
  // The -R change covers folder itself and everything below it. Running from "/" keeps the working
  // folder outside the tree being changed.
  const auto result = RunProcess("/bin/chown", {"-R", "nobody:nogroup", folder.string()}, "", "/");
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
}

TEST(UnprivilegedRunTest, SkinFolderThatCannotBeExaminedIsNotThere) {
  // Both conditions are required: only root can give the tree to nobody, and setpriv can only drop
  // to nobody when it starts as root.
  if (geteuid() != 0 || !fs::exists(kSetpriv)) {
    GTEST_SKIP() << "needs root and setpriv to run the updater as nobody";
  }
  TempDir root;
  // The updater runs as nobody with root.path() as its working folder, and it reaches install
  // through that folder. Whatever mode TempDir gave the folder, 0755 lets nobody pass through it.
  fs::permissions(root.path(), fs::perms(0755));
  const fs::path install = root / "install";
  WriteFile(install / "Engine.dll", "old engine");
  // The skin is written before the chown and the lock, so it exists on disk but nobody cannot see
  // it.
  WriteFile(install / "Skins" / "Brindlecove" / "skin.png", "old skin");
  // The package holds only Engine.dll. Zipping "." from inside the package folder names the
  // entries relative to that folder.
  WriteFile(root / "package" / "Engine.dll", "new engine");
  const fs::path packageZip = root / "package.zip";
  ASSERT_EQ(
      RunProcess("/usr/bin/zip", {"-qr", packageZip.string(), "."}, "", root / "package").ExitCode,
      0);
  // Only install becomes nobody's. The package and its zip stay root's, and the updater receives
  // them over HTTP, not by reading them from disk.
  GiveToNobody(install);
  // The lock is set after the recursive chown, which would otherwise not touch it anyway. With no
  // permission bits, nobody, as the folder's owner, can neither list nor enter Skins; root still
  // can.
  fs::permissions(install / "Skins", fs::perms::none);

  // The handlers refer to server inside its own initialiser. This works because a handler runs
  // only when the updater makes a request, and that happens after construction has finished.
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/manifest.json", [&](const httplib::Request&, httplib::Response& res) {
      // The manifest points the download back at this server and gives the SHA-256 of the zip as
      // built, so the updater's verification passes.
      res.set_content(R"({"version":"2.0.0","downloadUrl":")" + server.BaseUrl() +
                          R"(/package.zip","sha256Hash":")" + Sha256Of(packageZip) + R"("})",
                      "application/json");
    });
    s.Get("/package.zip", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(ReadFile(packageZip), "application/zip");
    });
  });
  const ProcessResult run = RunProcess(
      kSetpriv,
      {"--reuid=nobody", "--regid=nogroup", "--clear-groups", UpdaterExecutable().string(),
       "--manifest-url", server.BaseUrl() + "/manifest.json", "--install-dir", install.string()},
      "", root.path());
  // Access is restored right after the run and before any expectation, so the tree is in an
  // ordinary state for the checks below and for the temporary folder's removal, whatever the
  // outcome.
  fs::permissions(install / "Skins", fs::perms(0755));

  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output.find("Unexpected error"), std::string::npos) << run.Output;
  // If this line were missing from the output, an unreadable folder would be counted as a present
  // skin folder.
  EXPECT_EQ(run.Output.find("Brindlecove is detected!"), std::string::npos);
  EXPECT_NE(run.Output.find("] Update completed successfully.\n"), std::string::npos);
  EXPECT_EQ(ReadFile(install / "Engine.dll"), "new engine");
  EXPECT_EQ(ReadFile(install / "Skins" / "Brindlecove" / "skin.png"), "old skin");
  // An empty cache shows that nobody could both create and clean up the cache inside its own
  // installation.
  EXPECT_EQ(ListFiles(install / ".update-cache"), std::vector<std::string>{});
}

using Owner = std::pair<uid_t, gid_t>;
constexpr Owner kNobody{65534, 65534};

// lstat reports the owner of a symbolic link itself, not the owner of its target. If lstat fails,
// a failure is recorded and the zero-initialised struct yields 0:0.
Owner OwnerOf(const fs::path& path) {
  struct stat file {};
  EXPECT_EQ(::lstat(path.c_str(), &file), 0) << path;
  return {file.st_uid, file.st_gid};
}

/// A run as root over an installation that belongs to nobody.
class RootOverAUsersInstallationTest : public ::testing::Test {
 protected:
  // Everything in install is written as root and then handed to nobody, so each file starts as
  // nobody's. The package stays root's, so any file the updater creates from it is root-owned
  // unless the updater carries an owner over.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run over another user's installation";
    WriteFile(install / "Engine.dll", "old engine");
    WriteFile(install / "Tool.exe", "old tool");
    WriteFile(install / "Data" / "level.txt", "old level");
    WriteFile(install / "Saves" / "slot1", "a save");
    GiveToNobody(install);
    // Readable by its owner only, through the restore as well.
    fs::permissions(install / "Engine.dll", fs::perms(0640));

    WriteFile(package / "Engine.dll", "new engine");
    WriteFile(package / "Tool.exe", "new tool");
    WriteFile(package / "Data" / "level.txt", "new level");
    WriteFile(package / "Data" / "extra.txt", "extra");
    // The handlers read packageZip at request time. Each zip that RunUpdate rebuilds is therefore
    // served with a freshly computed digest.
    server = std::make_unique<LocalHttpServer>([this](httplib::Server& s) {
      s.Get("/manifest.json", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"version":"2.0.0","downloadUrl":")" + server->BaseUrl() +
                            R"(/package.zip","sha256Hash":")" + Sha256Of(packageZip) + R"("})",
                        "application/json");
      });
      s.Get("/package.zip", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(ReadFile(packageZip), "application/zip");
      });
    });
  }

  // The zip is rebuilt on every call, so changes to package between runs reach the updater. The
  // old archive is removed first because zip -r adds to an existing archive and would keep entries
  // that are no longer in the folder.
  ProcessResult RunUpdate() {
    fs::remove(packageZip);
    const auto zip = RunProcess("/usr/bin/zip", {"-qr", packageZip.string(), "."}, "", package);
    EXPECT_EQ(zip.ExitCode, 0) << zip.Output;
    // The updater is run directly as root, as sudo would run it, over an installation that nobody
    // owns.
    return RunProcess(
        UpdaterExecutable(),
        {"--manifest-url", server->BaseUrl() + "/manifest.json", "--install-dir", install.string()},
        "", root.path());
  }

  TempDir root;
  fs::path install = root / "install";
  fs::path package = root / "package";
  fs::path packageZip = root / "package.zip";
  std::unique_ptr<LocalHttpServer> server;
};

TEST_F(RootOverAUsersInstallationTest, ReplacedAndRestoredFilesKeepTheirOwner) {
  // A file where the installation has a folder: the copy fails, and the
  // backup goes back.
  WriteFile(package / "Saves", "a file");
  // The root-owned file named Saves collides with nobody's Saves folder, so this first run fails
  // during the copy and restores the backup.
  const ProcessResult failed = RunUpdate();

  ASSERT_EQ(failed.ExitCode, 1) << failed.Output;
  EXPECT_NE(failed.Output.find("] Backup restored successfully.\n"), std::string::npos)
      << failed.Output;
  EXPECT_EQ(ReadFile(install / "Engine.dll"), "old engine");
  EXPECT_EQ(OwnerOf(install / "Engine.dll"), kNobody);
  // The restore must keep both the owner and the owner-only 0640 mode.
  EXPECT_EQ(fs::status(install / "Engine.dll").permissions(), fs::perms(0640));
  EXPECT_EQ(OwnerOf(install / "Tool.exe"), kNobody);
  EXPECT_EQ(OwnerOf(install / "Data" / "level.txt"), kNobody) << "replaced or not, still nobody's";

  // With the collision gone, the same package installs cleanly on the second run.
  fs::remove(package / "Saves");
  const ProcessResult run = RunUpdate();

  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  for (const fs::path& replaced :
       {fs::path("Engine.dll"), fs::path("Tool.exe"), fs::path("Data") / "level.txt"}) {
    // The first four characters are "new " for each of "new engine", "new tool" and "new level".
    EXPECT_EQ(ReadFile(install / replaced).substr(0, 4), "new ") << replaced;
    EXPECT_EQ(OwnerOf(install / replaced), kNobody) << replaced;
    // The owner stays nobody while the mode bits come from the package's own file.
    EXPECT_EQ(fs::status(install / replaced).permissions(),
              fs::status(package / replaced).permissions())
        << "the package's bits";
  }
  // extra.txt replaces nothing, so there is no earlier owner to keep, and it belongs to the root
  // process that created it.
  EXPECT_EQ(OwnerOf(install / "Data" / "extra.txt"), Owner(0, 0)) << "a new file, as ever";
}

}  // namespace
}  // namespace Quillmarsh::Testing
