// The real updater executable, run as a process against a local HTTP server,
// with packages made by the zip tool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/local_http_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;

// The archive is removed first because zip -r updates an existing archive, which would carry over
// entries from an earlier package. Entry names are relative to folder because zip runs inside it
// with ".".
void Zip(const fs::path& folder, const fs::path& archive) {
  fs::remove(archive);
  const auto result = RunProcess("/usr/bin/zip", {"-qr", archive.string(), "."}, "", folder);
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
}

// A zip that a careful tool would never write, made with Python's zipfile.
void ZipWithEntry(const fs::path& archive, const std::string& entryName) {
  // zipfile stores the entry name exactly as given, so names such as "../../escaped.txt" or
  // thousands of nested folders reach the archive unchanged. The entry's content is always
  // "escaped".
  const std::string script =
      "import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
      "    z.writestr(sys.argv[2], 'escaped')\n";
  const auto result =
      RunProcess("/usr/bin/python3", {"-c", script, archive.string(), entryName}, "", "/");
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
}

/// "d/d/.../d", count folders deep.
fs::path NestedFolders(int count) {
  // NestedFolders(3) gives "d/d/d". A count of 0 gives an empty path, and appending it adds
  // nothing.
  fs::path path;
  for (int i = 0; i < count; ++i) path /= "d";
  return path;
}

// The updater starts the game and may exit before the game has written its file. This polls up to
// 100 times at 50 ms intervals, about 5 seconds, and the final exists() check decides the result.
bool WaitForFile(const fs::path& file) {
  for (int i = 0; i < 100 && !fs::exists(file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fs::exists(file);
}

// This shell script plays the game. It writes its working folder into game-started.txt inside that
// same folder, so a test sees both that it started and where.
constexpr std::string_view kGame = "#!/bin/sh\npwd > \"$(pwd)/game-started.txt\"\n";

// Public: the failure table's rows arrange their faults on it.
class UpdateRunTest : public ::testing::Test {
 public:
  // The installation and package built here are the baseline. Tests and failure rows change them
  // after SetUp and before RunUpdate.
  void SetUp() override {
    // The installation before the update.
    WriteFile(install / "Quillmarsh", kGame);
    // Execute bits are needed for the updater to start the script as the game.
    fs::permissions(install / "Quillmarsh", fs::perms(0755));
    WriteFile(install / "Engine.dll", "old engine");
    WriteFile(install / "Tool.exe", "old tool");
    WriteFile(install / "settings.ini", "player settings");
    WriteFile(install / "Data" / "level.txt", "old level");

    // The package: a newer engine and level, a new file, a new updater.
    WriteFile(package / "Engine.dll", "new engine");
    WriteFile(package / "Data" / "level.txt", "new level");
    WriteFile(package / "Data" / "extra.txt", "extra");
    WriteFile(package / "QuillmarshUpdater.exe", "new updater");
    Zip(package, packageZip);

    // manifestStatus and manifestBody are read on each request, so a row's arrange step can change
    // them after the server is already running.
    server = std::make_unique<LocalHttpServer>([this](httplib::Server& s) {
      s.Get("/manifest.json", [this](const httplib::Request&, httplib::Response& response) {
        // The counter is atomic because the server's own thread increments it.
        ++manifestRequests;
        response.status = manifestStatus;
        // An empty manifestBody means the default manifest is served.
        response.set_content(manifestBody.empty() ? DefaultManifest() : manifestBody,
                             "application/json");
      });
      s.Get("/package.zip", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(ReadFile(packageZip), "application/zip");
      });
    });
  }

  // The digest is computed at call time from the current packageZip. A test that rebuilds or
  // overwrites the zip therefore still gets a matching digest, unless it sets its own manifest
  // body.
  std::string DefaultManifest() const {
    return R"({"version":"2.0.0","downloadUrl":")" + server->BaseUrl() +
           R"(/package.zip","sha256Hash":")" + Sha256Of(packageZip) + R"("})";
  }

  // input is fed to the updater's standard input to answer its prompts. An empty string gives a
  // closed input.
  ProcessResult RunUpdate(const std::string& input = "") {
    return RunProcess(
        UpdaterExecutable(),
        {"--manifest-url", server->BaseUrl() + "/manifest.json", "--install-dir", install.string()},
        input, root.path());
  }

  // Engine.dll and Tool.exe are the two files every failure row requires to be untouched.
  void ExpectInstallationUnchanged() {
    EXPECT_EQ(ReadFile(install / "Engine.dll"), "old engine");
    EXPECT_EQ(ReadFile(install / "Tool.exe"), "old tool");
  }

  // Members are initialised in declaration order, so root must stay above install, package and
  // packageZip, which are derived from it.
  TempDir root;
  fs::path install = root / "install";
  fs::path package = root / "package";
  fs::path packageZip = root / "package.zip";
  std::string manifestBody;
  int manifestStatus = 200;
  std::atomic<int> manifestRequests{0};
  std::unique_ptr<LocalHttpServer> server;
};

TEST_F(UpdateRunTest, SuccessfulUpdateInstallsCleansUpAndStartsTheGame) {
  const ProcessResult run = RunUpdate();

  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("] Update completed successfully.\n"), std::string::npos);
  EXPECT_NE(run.Output.find("] ===================== Updater Finished"), std::string::npos);
  // A successful run must not wait for a key.
  EXPECT_EQ(run.Output.find("Press any key"), std::string::npos);

  EXPECT_EQ(ReadFile(install / "Engine.dll"), "new engine");
  EXPECT_EQ(ReadFile(install / "Data" / "level.txt"), "new level");
  EXPECT_EQ(ReadFile(install / "Data" / "extra.txt"), "extra");
  // The new updater is staged under the name QuillmarshUpdaterNew.exe. The package's
  // QuillmarshUpdater.exe is never written under its own name.
  EXPECT_EQ(ReadFile(install / "QuillmarshUpdaterNew.exe"), "new updater");
  EXPECT_FALSE(fs::exists(install / "QuillmarshUpdater.exe"));
  EXPECT_EQ(ReadFile(install / "settings.ini"), "player settings");
  EXPECT_FALSE(fs::exists(install / ".backup"));
  // The cache folder stays in place but is emptied.
  EXPECT_TRUE(fs::is_directory(install / ".update-cache"));
  EXPECT_EQ(ListFiles(install / ".update-cache"), std::vector<std::string>{});

  ASSERT_TRUE(WaitForFile(install / "game-started.txt"));
  // The script wrote pwd's output, which ends in a newline, so this shows the game started in the
  // installation folder.
  EXPECT_EQ(ReadFile(install / "game-started.txt"), install.string() + "\n");

  const std::vector<std::string> logs = ListFiles(install / "Logs");
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = ReadFile(install / "Logs" / logs[0]);
  EXPECT_EQ(log.find('['), 0u);
  // The first 20 characters of the line are skipped. The rest of the first log line must match
  // exactly, including the $" quoting and the CR LF ending that the console lines lack.
  EXPECT_EQ(log.substr(20, 70),
            "] $\" ===================== Updater Started ========================\"\r\n");
  EXPECT_NE(log.find("$\" Manifest fetched successfully. Version: 2.0.0\"\r\n"), std::string::npos);
  EXPECT_EQ(log.find("Download progress"), std::string::npos);
  EXPECT_EQ(log.find("#  #"), std::string::npos) << "the banner is not logged";
}

// The deepest package allowed installs, and every walk of it (the copy's
// listing, the clean-up) gets through.
TEST_F(UpdateRunTest, PackageAsDeepAsAllowedInstalls) {
  // 128 folders is the allowed maximum. The ArchiveTooDeep row uses 129.
  WriteFile(package / NestedFolders(128) / "deep.txt", "deep");
  Zip(package, packageZip);

  const ProcessResult run = RunUpdate();

  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(ReadFile(install / NestedFolders(128) / "deep.txt"), "deep");
  EXPECT_EQ(ListFiles(install / ".update-cache"), std::vector<std::string>{});
}

// A package 8,000 folders deep used to need gigabytes to list; under a 2 GiB
// address-space cap it ends like any refused package.
TEST_F(UpdateRunTest, VeryDeepPackageEndsInOrderUnderAMemoryCap) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the cap";
#endif
  std::string name;
  // The entry name holds 8000 "d/" pairs, 16000 characters, before "deep.txt". zipfile writes it
  // even though zip would need a real tree that deep.
  for (int i = 0; i < 8000; ++i) name += "d/";
  ZipWithEntry(packageZip, name + "deep.txt");

  // ulimit -v counts KiB, so 2097152 is a 2 GiB address-space cap. exec then replaces the shell
  // with the updater, whose path is "$0" and whose arguments are "$@". The cap therefore applies
  // to the updater itself, and its exit code is the one returned.
  const ProcessResult run = RunProcess(
      "/bin/sh",
      {"-c", "ulimit -v 2097152 && exec \"$0\" \"$@\"", UpdaterExecutable().string(),
       "--manifest-url", server->BaseUrl() + "/manifest.json", "--install-dir", install.string()},
      "", root.path());

  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  // The entry name appears in the message, and only its beginning is matched.
  EXPECT_NE(run.Output.find("] Failed to extract ZIP: entry 'd/d/d/"), std::string::npos)
      << run.Output;
  EXPECT_NE(run.Output.find("] Backup restored successfully.\n"), std::string::npos);
  EXPECT_EQ(ListFiles(install / ".update-cache"), std::vector<std::string>{});
  ExpectInstallationUnchanged();
}

// A package made on Windows records no permission bits: what it replaces
// keeps its bits, so the game stays executable; what it adds gets the bits of
// any new file. Both ways of the copy: a rename, and a copy when the package
// lies on another file system.
class PackageMadeOnWindowsTest : public UpdateRunTest,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(PackageMadeOnWindowsTest, KeepsTheBitsOfTheFilesItReplaces) {
  // When across is true, the cache is a link into /dev/shm. The extracted package then normally
  // sits on a different file system from the installation, and the copy cannot be a rename.
  const bool across = GetParam();
  // The folder's name includes the temporary folder's name, so separate runs do not share it.
  const fs::path elsewhere = fs::path("/dev/shm") / ("quill-" + root.path().filename().string());
  if (across) {
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    // The folder is created before the link, so the link points at an existing folder.
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, install / ".update-cache");
  }
  // 0604 is not a default mode. If it survives, the updater kept the old bits rather than applying
  // new ones.
  fs::permissions(install / "Engine.dll", fs::perms(0604));
  // The installation gets an existing updater with mode 0750, whose bits the staged new updater
  // must take.
  WriteFile(install / "QuillmarshUpdater.exe", "running updater");
  fs::permissions(install / "QuillmarshUpdater.exe", fs::perms(0750));
  // This makes the game one of the files the package replaces.
  WriteFile(package / "Quillmarsh", kGame);
  // Every entry as a Windows tool writes it: host system MS-DOS, no Unix mode.
  const std::string script =
      "import os,sys,zipfile\n"
      "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
      "    for name in sys.argv[3:]:\n"
      "        info = zipfile.ZipInfo(name)\n"
      "        info.create_system = 0\n"
      "        info.external_attr = 0x20\n"
      "        z.writestr(info, open(os.path.join(sys.argv[2], name),'rb').read())\n";
  // Tool.exe is left out of the list, and only the named files go into the archive.
  const auto zip =
      RunProcess("/usr/bin/python3",
                 {"-c", script, packageZip.string(), package.string(), "Quillmarsh", "Engine.dll",
                  "Data/level.txt", "Data/extra.txt", "QuillmarshUpdater.exe"},
                 "", "/");
  // If this fails, the test stops before the updater runs.
  ASSERT_EQ(zip.ExitCode, 0) << zip.Output;

  // With umask 027, a new file gets 0666 & ~027 = 0640. Replaced files must not take that mode.
  const ProcessResult run = RunProcess(
      "/bin/sh",
      {"-c", "umask 027 && exec \"$0\" \"$@\"", UpdaterExecutable().string(), "--manifest-url",
       server->BaseUrl() + "/manifest.json", "--install-dir", install.string()},
      "", root.path());
  // The /dev/shm folder is removed before the first ASSERT, which would otherwise return early and
  // leave it behind.
  fs::remove_all(elsewhere);

  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(ReadFile(install / "Engine.dll"), "new engine");
  // The entry has no mode, yet the game keeps the 0755 of the file it replaced.
  EXPECT_EQ(fs::status(install / "Quillmarsh").permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(install / "Engine.dll").permissions(), fs::perms(0604));
  EXPECT_EQ(fs::status(install / "Data" / "extra.txt").permissions(), fs::perms(0640))
      << "0666 less the umask";
  // The staged updater is a new file name, yet it takes the bits of the updater it will replace,
  // not the umask default.
  EXPECT_EQ(fs::status(install / "QuillmarshUpdaterNew.exe").permissions(), fs::perms(0750))
      << "the bits of the updater it is to replace";
  ASSERT_TRUE(WaitForFile(install / "game-started.txt")) << "the game starts";
}

// The bool parameter becomes the readable case names OneFileSystem and AcrossFileSystems.
INSTANTIATE_TEST_SUITE_P(Copies, PackageMadeOnWindowsTest, ::testing::Values(false, true),
                         [](const auto& param) {
                           return std::string(param.param ? "AcrossFileSystems" : "OneFileSystem");
                         });

struct FailureCase {
  const char* name;
  // This runs on the fixture after SetUp and before RunUpdate. It may change the manifest fields,
  // the zip or the installation.
  std::function<void(UpdateRunTest&)> arrange;
  // This is matched as a substring of the output, so a row may give only the beginning of a
  // message.
  const char* line;  // a status line the ending shows
  // The expected presence of the restore line is compared as a bool, so a restore is required as
  // strictly as its absence is.
  bool restored;     // the backup was restored over the installation
};

// ctest names each case by its name.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class UpdateFailureTest : public UpdateRunTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateFailureTest, EndsWithItsLineCleanUpAndExitCodeOne) {
  // Rows that overwrite packageZip leave manifestBody empty. The default manifest then hashes the
  // bytes just written, and the run gets past verification to the step that fails.
  GetParam().arrange(*this);
  const ProcessResult run = RunUpdate();

  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_NE(run.Output.find(GetParam().line), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("] Press any key to exit...\n"), std::string::npos);
  // The cache must be emptied whichever step ended the run.
  EXPECT_EQ(ListFiles(install / ".update-cache"), std::vector<std::string>{})
      << "the package and the extraction folder are gone";
  EXPECT_EQ(run.Output.find("] Backup restored successfully.\n") != std::string::npos,
            GetParam().restored);
  ExpectInstallationUnchanged();
  // Either file would show that something ran or was written despite the failure.
  EXPECT_FALSE(fs::exists(root / "escaped.txt"));
  EXPECT_FALSE(fs::exists(install / "game-started.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, UpdateFailureTest,
    ::testing::Values(
        FailureCase{"ManifestNotFound", [](UpdateRunTest& f) { f.manifestStatus = 404; },
                    "] Failed to fetch manifest: Response status code does not indicate success: "
                    "404 (Not Found).\n",
                    false},
        FailureCase{"ManifestIsNull", [](UpdateRunTest& f) { f.manifestBody = "null"; },
                    "] Manifest is null after deserialization.\n", false},
        FailureCase{"PackageNotFound",
                    [](UpdateRunTest& f) {
                      // No handler serves /missing.zip, so the download fails and the "00" digest
                      // is never compared.
                      f.manifestBody = R"({"downloadUrl":")" + f.server->BaseUrl() +
                                       R"(/missing.zip","sha256Hash":"00"})";
                    },
                    "] Failed to download ZIP. Aborting update.\n", false},
        FailureCase{"DigestMismatch",
                    [](UpdateRunTest& f) {
                      // Sixty-four zeros have the right length for a SHA-256 digest but do not
                      // match the zip, so the download succeeds and verification fails.
                      f.manifestBody = R"({"downloadUrl":")" + f.server->BaseUrl() +
                                       R"(/package.zip","sha256Hash":")" + std::string(64, '0') +
                                       R"("})";
                    },
                    "] SHA256 verification failed. Aborting update.\n", false},
        FailureCase{"BackupCannotBeMade",
                    [](UpdateRunTest& f) { WriteFile(f.install / ".backup", "in the way"); },
                    "] Failed to create backup. Aborting update.\n", false},
        FailureCase{"CorruptArchive",
                    [](UpdateRunTest& f) { WriteFile(f.packageZip, "this is no zip archive"); },
                    "] Failed to extract ZIP: ", true},
        FailureCase{"ArchiveEscapingItsFolder",
                    [](UpdateRunTest& f) { ZipWithEntry(f.packageZip, "../../escaped.txt"); },
                    "] Failed to extract ZIP: ", true},
        // The package must not reach this run's backup: a restore would put
        // its bytes back as the "original" ones.
        FailureCase{"ArchiveIntoTheBackupFolder",
                    [](UpdateRunTest& f) {
                      // These package entries lie under .backup. The updater must refuse them
                      // during extraction, and the restore must bring back the untouched
                      // originals.
                      WriteFile(f.package / ".backup" / "Quillmarsh.exe", "package bytes");
                      WriteFile(f.package / ".backup" / "Engine.dll", "package bytes");
                      // Zipping again is needed because SetUp already built packageZip without
                      // these entries.
                      Zip(f.package, f.packageZip);
                    },
                    "] Failed to extract ZIP: entry '.backup/", true},
        FailureCase{"ArchiveTooDeep",
                    [](UpdateRunTest& f) {
                      // This is one folder deeper than the 128 allowed.
                      WriteFile(f.package / NestedFolders(129) / "deep.txt", "deep");
                      Zip(f.package, f.packageZip);
                    },
                    "lies 129 folders deep; at most 128 are allowed\n", true},
        FailureCase{"ArchiveWithoutEntries",
                    [](UpdateRunTest& f) {
                      // The smallest archive: its end record alone.
                      WriteFile(f.packageZip, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
                    },
                    "] Failed to copy files. Restoring backup...\n", true},
        FailureCase{"FileCannotBeCopied",
                    [](UpdateRunTest& f) {
                      // A folder where the package puts a file: that one copy fails,
                      // the engine is copied first and must come back.
                      fs::remove(f.install / "Data" / "level.txt");
                      // A folder stands where the package puts Data/level.txt. The copy fails
                      // after Engine.dll was already replaced, so only the restore makes
                      // ExpectInstallationUnchanged pass.
                      fs::create_directories(f.install / "Data" / "level.txt" / "x");
                    },
                    "] Failed to copy files. Restoring backup...\n", true},
        FailureCase{"LogsFolderCannotBeCreated",
                    [](UpdateRunTest& f) { WriteFile(f.install / "Logs", "in the way"); },
                    "] Unexpected error: std::filesystem::filesystem_error: ", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(UpdateRunTest, BackupIsKeptAfterARestoredFailure) {
  WriteFile(packageZip, "this is no zip archive");
  // An empty body selects DefaultManifest, whose digest matches the corrupt bytes. The run reaches
  // extraction, fails there, and restores.
  manifestBody.clear();
  const ProcessResult run = RunUpdate();
  ASSERT_EQ(run.ExitCode, 1);
  // After the restore, .backup is left in place and still holds these two files.
  EXPECT_EQ(ListFiles(install / ".backup"), (std::vector<std::string>{"Engine.dll", "Tool.exe"}));
}

struct SkinCase {
  const char* name;
  // The answers are written to standard input, one per line.
  const char* answers;
  const char* modeLine;
  const char* skinAfter;
};

void PrintTo(const SkinCase& c, std::ostream* os) { *os << c.name; }

class SkinFolderTest : public UpdateRunTest, public ::testing::WithParamInterface<SkinCase> {};

TEST_P(SkinFolderTest, AnswersChooseWhetherSkinFilesAreKept) {
  // The skin folder must exist before the run for the updater to detect it and ask.
  WriteFile(install / "Skins" / "Brindlecove" / "skin.png", "old skin");
  WriteFile(package / "Skins" / "Brindlecove" / "skin.png", "new skin");
  WriteFile(package / "Skins" / "Brindlecove" / "added.png", "added");
  Zip(package, packageZip);

  // The answers are the only input, and a closed input answers no to each question.
  const ProcessResult run = RunUpdate(GetParam().answers);

  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("] Brindlecove is detected!\n"), std::string::npos);
  EXPECT_NE(run.Output.find(GetParam().modeLine), std::string::npos) << run.Output;
  EXPECT_EQ(ReadFile(install / "Skins" / "Brindlecove" / "skin.png"), GetParam().skinAfter);
  // A file new to the skin folder is added whatever the answers.
  EXPECT_EQ(ReadFile(install / "Skins" / "Brindlecove" / "added.png"), "added");
}

// Answering yes first means overwrite. Answering no leads to a second question, where yes keeps
// existing files and no overwrites after all.
INSTANTIATE_TEST_SUITE_P(
    Answers, SkinFolderTest,
    ::testing::Values(
        SkinCase{"Overwrite", "y\n", "] Brindlecove update mode: overwrite existing files.\n",
                 "new skin"},
        SkinCase{"Keep", "n\ny\n",
                 "] Brindlecove update mode: keep existing files and add new files only.\n",
                 "old skin"},
        SkinCase{"OverwriteAfterAll", "n\nn\n",
                 "] Brindlecove update mode: overwrite existing files.\n", "new skin"},
        // A closed input answers no to both questions.
        SkinCase{"ClosedInput", "", "] Brindlecove update mode: overwrite existing files.\n",
                 "new skin"}),
    [](const auto& param) { return std::string(param.param.name); });

// Without arguments the updater installs into its own folder after a
// confirmation; a copy of the executable stands in such a folder here.
struct StandaloneCase {
  const char* name;
  const char* input;
  // Cancelled cases expect 2, and a confirmed run that cannot fetch the manifest expects 1.
  int exitCode;
  const char* line;
  /// How the manifest request begins, or null when nothing may be fetched.
  const char* request;
};

void PrintTo(const StandaloneCase& c, std::ostream* os) { *os << c.name; }

// There is no UpdateRunTest fixture here: no installation and no manifest server, only the copied
// executable.
class StandaloneInstallTest : public ::testing::TestWithParam<StandaloneCase> {};

TEST_P(StandaloneInstallTest, ConfirmationDecidesWhetherAnythingIsFetched) {
  TempDir folder;
  const fs::path exe = folder / "QuillmarshUpdater";
  // The copy runs without arguments, so its own folder becomes the install directory.
  fs::copy_file(UpdaterExecutable(), exe);

  // The default distribution is reached through a proxy of the test's own,
  // which refuses the tunnel: no host name is resolved and nothing leaves
  // this machine, yet the request shows where the updater went.
  RawHttpServer proxy([](RawHttpConnection& connection) {
    // Every connection gets a 502 with an empty body, which answers the updater's tunnel request
    // and ends the fetch.
    connection.Send("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
  });
  // https_proxy points at the test's proxy. The other proxy variables are removed from the
  // inherited environment so they cannot redirect the request or exempt its host.
  const ProcessResult run = RunProcess(exe, {}, GetParam().input, folder.path(),
                                       {.Environment = {{"https_proxy", proxy.BaseUrl()},
                                                        {"HTTPS_PROXY", std::nullopt},
                                                        {"all_proxy", std::nullopt},
                                                        {"ALL_PROXY", std::nullopt},
                                                        {"no_proxy", std::nullopt},
                                                        {"NO_PROXY", std::nullopt}}});

  EXPECT_EQ(run.ExitCode, GetParam().exitCode) << run.Output;
  EXPECT_NE(run.Output.find("] Install Directory: " + folder.path().string() + "\n"),
            std::string::npos);
  EXPECT_NE(run.Output.find("] Launch mode: standalone install (no arguments).\n"),
            std::string::npos);
  EXPECT_NE(run.Output.find("] Updater is running in standalone install mode.\n"),
            std::string::npos);
  EXPECT_NE(run.Output.find(GetParam().line), std::string::npos) << run.Output;
  // Logs is created even when the run is cancelled before any fetch.
  EXPECT_TRUE(fs::is_directory(folder / "Logs"));
  // No cache folder exists because nothing was downloaded.
  EXPECT_FALSE(fs::exists(folder / ".update-cache")) << "nothing was downloaded";
  const std::vector<std::string> requests = proxy.Requests();
  // A null request means the proxy must see no connection at all. Otherwise exactly one request
  // arrives, and it begins with the expected text.
  if (GetParam().request == nullptr) {
    EXPECT_THAT(requests, ::testing::IsEmpty());
  } else {
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(requests[0], ::testing::StartsWith(GetParam().request));
  }
}

// Only "Y\n" confirms among these rows. A leading blank, "yes", "n" and a closed input all cancel
// with exit code 2 before any request.
INSTANTIATE_TEST_SUITE_P(
    Answers, StandaloneInstallTest,
    ::testing::Values(StandaloneCase{"No", "n\n", 2, "] Update cancelled.\n", nullptr},
                      StandaloneCase{"LeadingBlank", " y\n", 2, "] Update cancelled.\n", nullptr},
                      StandaloneCase{"Yes_Word", "yes\n", 2, "] Update cancelled.\n", nullptr},
                      StandaloneCase{"ClosedInput", "", 2, "] Update cancelled.\n", nullptr},
                      // Confirmed: the default distribution is asked for the stable
                      // manifest, and the proxy's refusal ends the run.
                      StandaloneCase{"Yes", "Y\n", 1,
                                     "] Failed to fetch manifest. Aborting update.\n",
                                     "CONNECT updates.quillmarsh.example:443 HTTP/1.1\r\n"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace Quillmarsh::Testing
