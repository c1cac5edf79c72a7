// Whole runs of Program::Main in this process, against a local HTTP server
// and packages made by the zip tool, each compared line by line, with colours,
// with the transcript the user must see. The process start and the pause are
// recorded by the fake process host and stand between the lines where they
// happened.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/local_http_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_scope.h"
#include "tests/support/temp_dir.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;

/// One entry of a transcript: a status line in its colour, or, without a
/// colour, what the run asked of the process host.
struct Entry {
  // Console text, or the event text for a host entry; expected entries may hold {install}, {sha}
  // or {size} placeholders.
  std::string Text;
  // Absent marks a host event, which Render prints with a "host" prefix instead of a colour name.
  std::optional<ConsoleColor> Color;
};

// White is the default because plain status lines are shown white, so most expected entries can
// leave the colour out.
Entry Shown(std::string text, ConsoleColor color = ConsoleColor::White) {
  return {std::move(text), color};
}
Entry Host(std::string event) { return {std::move(event), std::nullopt}; }

using Transcript = std::vector<Entry>;

// Parts are appended in argument order, so a case's transcript reads top to bottom as the run
// prints it; a part may be a shared constant or a braced list.
Transcript Join(std::initializer_list<Transcript> parts) {
  Transcript joined;
  for (const Transcript& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

const char* ColorName(ConsoleColor color) {
  // The table is indexed by the enum's underlying value, so its order has to follow ConsoleColor's
  // enumerators, and the value must lie in 0..15.
  static constexpr const char* kNames[] = {"Black",    "DarkBlue",    "DarkGreen",  "DarkCyan",
                                           "DarkRed",  "DarkMagenta", "DarkYellow", "Gray",
                                           "DarkGray", "Blue",        "Green",      "Cyan",
                                           "Red",      "Magenta",     "Yellow",     "White"};
  return kNames[static_cast<int>(color)];
}

/// One entry per line of text, so that a difference shows as a readable diff.
std::string Render(const Transcript& transcript) {
  // Each entry becomes "<Colour> | text" or "host  | text", so a failing EXPECT_EQ between two
  // renderings shows a line diff that names colour and order. A text holding line breaks, like the
  // banner, spreads over several rendered lines.
  std::string text;
  for (const Entry& entry : transcript) {
    text += entry.Color ? std::string(ColorName(*entry.Color)) + " | " : "host  | ";
    text += entry.Text + "\n";
  }
  return text;
}

/// The console's lines, in their colours (a background other than black is
/// named), with the host's events put where they happened.
std::string Render(const FakeConsole& console, const FakeProcessHost& host) {
  Transcript transcript;
  // Host events carry AfterLines, the count of console lines shown before them. The single forward
  // iterator assumes the events come in that order: an event recorded after 3 lines is emitted
  // when i reaches 3, just ahead of the fourth line.
  auto event = host.Events().begin();
  const auto eventsUpTo = [&](std::size_t lines) {
    for (; event != host.Events().end() && event->AfterLines <= lines; ++event) {
      transcript.push_back(Host(event->Text));
    }
  };
  for (std::size_t i = 0; i < console.Lines().size(); ++i) {
    eventsUpTo(i);
    const ShownLine& line = console.Lines()[i];
    std::string text = line.Text;
    // Lines on the default black background keep their plain text, so only an unusual background
    // shows up in the expected transcripts.
    if (line.Background != ConsoleColor::Black) {
      text = std::string("(on ") + ColorName(line.Background) + ") " + text;
    }
    transcript.push_back(Shown(text, line.Color));
  }
  // Flushes events recorded after the last line, including every event of a run that showed
  // nothing.
  eventsUpTo(console.Lines().size());
  return Render(transcript);
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains from is not
  // replaced again and the loop still ends.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

// Short names for the colours the expected transcripts use; White is also Shown's default.
constexpr ConsoleColor kWhite = ConsoleColor::White;
constexpr ConsoleColor kGreen = ConsoleColor::Green;
constexpr ConsoleColor kRed = ConsoleColor::Red;
constexpr ConsoleColor kCyan = ConsoleColor::Cyan;
constexpr ConsoleColor kYellow = ConsoleColor::Yellow;
constexpr ConsoleColor kDarkYellow = ConsoleColor::DarkYellow;

// The pieces that several endings share, written out once. In the texts,
// {install} stands for the installation folder, {sha} and {size} for the
// served package's digest and length.

const Transcript kBanner = {Shown(
    "\n"
    "  ##  #  # ### #    #    #   #  ##  ###   ### #  #    #  # ###  ###   ##  #### #### ###  \n"
    " #  # #  #  #  #    #    ## ## #  # #  # #    #  #    #  # #  # #  # #  #  ##  #    #  # \n"
    " #  # #  #  #  #    #    # # # #### ###   ##  ####    #  # ###  #  # ####  ##  ###  ###  \n"
    " # ## #  #  #  #    #    #   # #  # # #     # #  #    #  # #    #  # #  #  ##  #    # #  \n"
    "  ###  ##  ### #### #### #   # #  # #  # ###  #  #     ##  #    ###  #  #  ##  #### #  # \n",
    ConsoleColor::Blue)};

// Start of every run given --manifest-url and --install-dir: banner, title and folder lines, and
// no question, so these cases queue no answer for it.
const Transcript kArgumentDrivenStart = Join({kBanner,
                                              {
                                                  Shown("===================== Updater Started "
                                                        "========================",
                                                        kCyan),
                                                  Shown(""),
                                                  Shown("Install Directory: {install}"),
                                                  Shown("Launch mode: argument-driven update."),
                                              }});

// Start of a run without arguments. It warns that the game is installed beside the updater and
// asks for a yes/no answer, so every standalone case queues an answer as its first input line.
const Transcript kStandaloneStart =
    Join({kBanner,
          {
              Shown("===================== Updater Started "
                    "========================",
                    kCyan),
              Shown(""),
              Shown("Install Directory: {install}"),
              Shown("Launch mode: standalone install (no "
                    "arguments)."),
              Shown(""),
              Shown("========================== Warning! "
                    "==========================",
                    kYellow),
              Shown(""),
              Shown("Updater is running in standalone install "
                    "mode."),
              Shown(""),
              Shown("Quillmarsh will be installed into the SAME "
                    "directory"),
              Shown("where this updater executable is currently "
                    "located."),
              Shown(""),
              Shown("If you placed this updater on your Desktop, "
                    "Downloads folder,",
                    kRed),
              Shown("or any other temporary location, many game "
                    "files will be",
                    kRed),
              Shown("created there and your files may become "
                    "cluttered.",
                    kRed),
              Shown(""),
              Shown("It is strongly recommended to move this "
                    "updater into a"),
              Shown("dedicated folder before continuing."),
              Shown(""),
              Shown("Are you sure you want to continue? (y/n)", kDarkYellow),
              Shown(""),
              Shown("============================================="
                    "=================",
                    kYellow),
          }});

// Version 2.0.0 comes from the manifest that Manifest() writes for the local server.
const Transcript kFetched = {
    Shown(""),
    Shown("Manifest fetched successfully. Version: 2.0.0", kGreen),
};

// Shown only when the folder the updater was started in already holds Quillmarsh.exe, as
// GameInWorkingFolder arranges, and answered by a second queued line.
const Transcript kGameExecutableWarning = {
    Shown(""),
    Shown("========================== Warning! ==========================", kYellow),
    Shown(""),
    Shown("Executable File \"Quillmarsh.exe\" exists."),
    Shown("It will be replaced with the latest version: 2.0.0"),
    Shown("Are you sure you want to continue? (y/n)", kDarkYellow),
    Shown(""),
    Shown("==============================================================", kYellow),
};

// The download path is written out in full, so the run must produce the same name each time for
// the comparison to hold.
const Transcript kDownloadStart = {
    Shown("Starting download..."),
    Shown("Downloading update to: "
          "{install}/.update-cache/quillmarsh_update_00000000-0000-4000-8000-000000000001.zip"),
    Shown(""),
};

// The line end after the progress line comes first.
const Transcript kDownloadedAndVerified = Join({kDownloadStart,
                                                {
                                                    Shown(""),
                                                    Shown(""),
                                                    Shown("ZIP downloaded successfully. Size: "
                                                          "{size} bytes",
                                                          kGreen),
                                                    Shown("SHA256 verification passed.", kGreen),
                                                    Shown(""),
                                                }});

// Shared by every run that passes verification. The backup count stays 2 in the skin cases too,
// because they reuse these same lines.
const Transcript kBackedUpAndExtracted = {
    Shown("Creating backup at: {install}/.backup"),
    Shown("Backup created with 2 files."),
    Shown("Extracting ZIP to: "
          "{install}/.update-cache/quillmarsh_extract_00000000-0000-4000-8000-000000000002"),
};

const Transcript kCopyStart = {
    Shown(""),
    Shown("Copying files to install directory..."),
};

// Staging does not take the updater out of the copy count. "Copied files: 6" counts all six files
// SetUp puts in the package, and keeping an installed skin.png skips it, giving 5 in SkinKept.
const Transcript kStaged = {
    Shown("QuillmarshUpdater.exe was staged as QuillmarshUpdaterNew.exe for next-launch promotion.",
          kCyan),
};

// The pause and the start are host events placed between the console lines where the fake host
// recorded them. The 2000 ms pause follows "Restarting Quillmarsh...", and the game is started
// from the installation folder with that folder as its working directory.
const Transcript kCompletedAndRestarted = {
    Shown("Files copied successfully.", kGreen),
    Shown(""),
    Shown("Update completed successfully.", kGreen),
    Shown("Restarting Quillmarsh..."),
    Host("paused 2000 ms"),
    Shown(""),
    Host("started {install}/Quillmarsh.exe in {install}"),
    Shown("Game restarted.", kGreen),
    Shown("===================== Updater Finished ========================", kCyan),
};

// The whole successful run after the verification, for a package whose skin
// files all are new to the installation.
const Transcript kInstalledWithNewSkin = Join({kBackedUpAndExtracted,
                                               kCopyStart,
                                               kStaged,
                                               {
                                                   Shown("Brindlecove mode: overwrite existing "
                                                         "files.",
                                                         kCyan),
                                                   Shown("Brindlecove results - skipped: 0, "
                                                         "added: 2, overwritten: 0",
                                                         kCyan),
                                                   Shown("Copied files: 6"),
                                               },
                                               kCompletedAndRestarted});

// Asked only when the installation already holds a Brindlecove file. "y" leads straight to
// kOverwriteSkin, and "n" leads to the warning below.
const Transcript kSkinDetected = {
    Shown("Brindlecove is detected!", kCyan),
    Shown("Do you want to overwrite Brindlecove files with the latest version? (y/n)", kDarkYellow),
};

// After this second question, "y" keeps the existing files and "n" falls back to overwriting them,
// as SkinOverwrittenAfterAll expects.
const Transcript kKeepWarning = {
    Shown("Warning: If you keep your existing Brindlecove files,", kYellow),
    Shown("some legacy images/files may not match the latest version. ", kYellow),
    Shown("Continue with keeping existing files? (y/n)", kDarkYellow),
};

// SkinInstalled places skin.png, which the package replaces, while added.png is new, giving added:
// 1, overwritten: 1. Without an installed skin both files are added, as kInstalledWithNewSkin
// shows with added: 2.
const Transcript kOverwriteSkin =
    Join({{
              Shown("Brindlecove update mode: overwrite existing files.", kGreen),
              Shown(""),
          },
          kBackedUpAndExtracted,
          kCopyStart,
          kStaged,
          {
              Shown("Brindlecove mode: overwrite existing files.", kCyan),
              Shown("Brindlecove results - skipped: 0, added: 1, overwritten: 1", kCyan),
              Shown("Copied files: 6"),
          },
          kCompletedAndRestarted});

// Every ending with a non-zero exit code waits for one key here, which the test checks through
// KeysRead.
const Transcript kExitPrompt = {Shown("Press any key to exit...", kRed)};

// A refused question gives exit code 2 in the cases below, followed by the same exit prompt as a
// failure.
const Transcript kCancelled = Join({{Shown("Update cancelled.", kRed)}, kExitPrompt});

// Declared ahead so that RunCase can hold a callback taking the fixture.
class UpdateRunTranscriptTest;

struct RunCase {
  const char* name;
  bool standalone;                   // started without arguments
  std::vector<std::string> answers;  // the lines typed at the console
  // Runs before Main to change the server's replies or the folders; null for a run that needs no
  // fault.
  std::function<void(UpdateRunTranscriptTest&)> arrange;
  // The cases expect 0 for a finished update, 1 for a failure and 2 for a cancellation.
  int exitCode;
  Transcript expected;
};

// Lets gtest show a parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const RunCase& run, std::ostream* out) { *out << run.name; }

class UpdateRunTranscriptTest : public ::testing::TestWithParam<RunCase> {
 public:
  // The installation has two files the package replaces and one, settings.ini, that it leaves
  // alone. The package holds six files, the updater and two skin files among them.
  void SetUp() override {
    WriteFile(install / "Quillmarsh.exe", "old game");
    WriteFile(install / "Engine.dll", "old engine");
    WriteFile(install / "settings.ini", "player settings");
    // The working folder exists but stays empty, so the game-executable question is asked only
    // after GameInWorkingFolder.
    fs::create_directories(working);

    WriteFile(package / "Quillmarsh.exe", "new game");
    WriteFile(package / "Engine.dll", "new engine");
    WriteFile(package / "Data" / "level.txt", "new level");
    WriteFile(package / "QuillmarshUpdater.exe", "new updater");
    WriteFile(package / "Skins" / "Brindlecove" / "skin.png", "new skin");
    WriteFile(package / "Skins" / "Brindlecove" / "added.png", "added");
    // zip runs inside the package folder and archives ".", so the entries' paths are relative to
    // the package root.
    const ProcessResult zipped =
        RunProcess("/usr/bin/zip", {"-qr", packageZip.string(), "."}, "", package);
    // Without the archive every run would fail for another reason, so the fixture stops here and
    // shows zip's output.
    ASSERT_EQ(zipped.ExitCode, 0) << zipped.Output;

    server = std::make_unique<LocalHttpServer>([this](httplib::Server& s) {
      // One request per connection: a connection the shared client keeps
      // would hold up the server's shutdown.
      s.set_keep_alive_max_count(1);
      // Both handlers record the path and reply with the status the case chose, sending the body
      // even with a 404.
      s.Get("/manifest.json", [this](const httplib::Request& request, httplib::Response& response) {
        Requested(request.path);
        response.status = manifestStatus;
        response.set_content(Manifest(), "application/json");
      });
      s.Get("/package.zip", [this](const httplib::Request& request, httplib::Response& response) {
        Requested(request.path);
        response.status = packageStatus;
        response.set_content(ReadFile(packageZip), "application/zip");
      });
    });
  }

  // Built on each request, so an arrange function may change sha256Hash or package.zip before Main
  // fetches the manifest; the download URL points back at this same server.
  std::string Manifest() {
    // An empty sha256Hash stands for the real digest of the zip as it is at request time, so
    // NoZipArchive's replacement file still passes verification.
    const std::string digest = sha256Hash.empty() ? Sha256Of(packageZip) : sha256Hash;
    return R"({"version":"2.0.0","downloadUrl":")" + server->BaseUrl() +
           R"(/package.zip","sha256Hash":")" + digest + R"("})";
  }

  static std::string Sha256Of(const fs::path& file) {
    const ProcessResult result =
        RunProcess("/usr/bin/sha256sum", {file.string()}, "", file.parent_path());
    // sha256sum prints the 64-character hex digest first and then the file name, so the first 64
    // characters are the digest alone.
    return result.Output.substr(0, 64);
  }

  void Requested(const std::string& path) {
    // The handlers run on the server's threads, so the list of requested paths is guarded.
    const std::lock_guard lock(mutex);
    requests.push_back(path);
  }

  // Placeholders are filled after rendering, from package.zip as it is now, so cases that rewrite
  // the package get that file's size and digest.
  std::string Expected(const Transcript& transcript) {
    std::string text = Render(transcript);
    Replace(text, "{install}", install.string());
    Replace(text, "{sha}", Sha256Of(packageZip));
    Replace(text, "{size}", std::to_string(fs::file_size(packageZip)));
    return text;
  }

  // host is bound to the fake process host inside scope, so scope must be declared before it; the
  // paths below likewise need root to be declared first.
  ProgramScope scope;
  FakeProcessHost& host = scope.UseFakeProcessHost();
  TempDir root;
  fs::path install = root / "install";
  fs::path working = root / "working";
  fs::path package = root / "package";
  fs::path packageZip = root / "package.zip";
  // Both statuses default to 200, and the arrange functions set 404 to make one request fail.
  int manifestStatus = 200;
  int packageStatus = 200;
  std::string sha256Hash;  // empty: the package's own
  std::unique_ptr<LocalHttpServer> server;
  std::mutex mutex;
  std::vector<std::string> requests;
};

// Main runs in this process, so the fake host's executable path and working folder stand for where
// the updater lives and where it was started.
TEST_P(UpdateRunTranscriptTest, ShowsEveryLineInOrderAndColour) {
  const RunCase& run = GetParam();
  host.executablePath = install / "QuillmarshUpdater.exe";
  host.workingFolder = working;
  // Standalone runs pass no --manifest-url and still fetch this server's manifest through the
  // default.
  Program::DefaultManifestUrl = server->BaseUrl() + "/manifest.json";
  // arrange runs after the paths and URL are set, so it may override them, and before the answers
  // are queued and Main starts.
  if (run.arrange) run.arrange(*this);
  scope.console().QueueInput(run.answers);
  std::vector<std::string> args;
  if (!run.standalone) {
    args = {"--manifest-url", server->BaseUrl() + "/manifest.json", "--install-dir",
            install.string()};
  }

  const int exitCode = Program::Main(args);

  // Comparing whole renderings makes a mismatch show as a diff of lines with colours and host
  // events.
  EXPECT_EQ(Render(scope.console(), host), Expected(run.expected));
  EXPECT_EQ(exitCode, run.exitCode);
  // Fewer reads than queued answers mean a question was skipped; more mean a question was asked
  // that the case did not expect.
  EXPECT_EQ(scope.console().LinesRead(), static_cast<int>(run.answers.size()))
      << "every answer is read, and nothing more is asked";
  // A non-zero ending, failure or cancellation, shows the exit prompt and reads exactly one key,
  // while a success reads none.
  const bool prompted = run.exitCode != 0;
  EXPECT_EQ(scope.console().KeysRead(), prompted ? 1 : 0);
}

// Faults the endings arrange.
void ManifestNotFound(UpdateRunTranscriptTest& t) { t.manifestStatus = 404; }
void PackageNotFound(UpdateRunTranscriptTest& t) { t.packageStatus = 404; }
// Sixty-four zeros, the length of a hex digest, which the package's digest does not match, so the
// run prints the mismatch with both values.
void WrongDigest(UpdateRunTranscriptTest& t) { t.sha256Hash = std::string(64, '0'); }
// A file where the backup folder goes makes creating that folder fail.
void BackupFolderIsAFile(UpdateRunTranscriptTest& t) { WriteFile(t.install / ".backup", "x"); }
// A file named Logs makes the run fail while creating its log folder, so only the banner precedes
// the error.
void LogsFolderIsAFile(UpdateRunTranscriptTest& t) { WriteFile(t.install / "Logs", "x"); }
// Replacing package.zip after SetUp changes the served body. The manifest digest follows the new
// file, so verification passes and extraction fails.
void NoZipArchive(UpdateRunTranscriptTest& t) { WriteFile(t.packageZip, "no zip archive"); }
// The smallest archive: its end record alone, so nothing is extracted.
void ArchiveWithoutEntries(UpdateRunTranscriptTest& t) {
  // The 22-byte body extracts to nothing, so the extraction folder is never made and the copy step
  // cannot open it.
  WriteFile(t.packageZip, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}
void GameInWorkingFolder(UpdateRunTranscriptTest& t) {
  WriteFile(t.working / "Quillmarsh.exe", "a game where the updater was started");
}
// An installed skin.png, which the package also holds, makes the run ask about Brindlecove, while
// added.png stays new.
void SkinInstalled(UpdateRunTranscriptTest& t) {
  WriteFile(t.install / "Skins" / "Brindlecove" / "skin.png", "old skin");
}

// The name generator turns each case's name into the test name, such as
// Endings/UpdateRunTranscriptTest.ShowsEveryLineInOrderAndColour/SkinKept. In
// GameExecutableRefused the second answer is "y " with a trailing space, and that run still ends
// cancelled, while StandaloneConfirmed accepts an upper-case "Y".
INSTANTIATE_TEST_SUITE_P(
    Endings, UpdateRunTranscriptTest,
    ::testing::Values(
        RunCase{
            "Success",
            false,
            {},
            nullptr,
            0,
            Join({kArgumentDrivenStart, kFetched, kDownloadedAndVerified, kInstalledWithNewSkin})},
        RunCase{"ManifestFetchFailed",
                false,
                {},
                ManifestNotFound,
                1,
                Join({kArgumentDrivenStart,
                      {
                          Shown(""),
                          Shown("Failed to fetch manifest: Response status code does not "
                                "indicate success: 404 (Not Found).",
                                kRed),
                          Shown("Failed to fetch manifest. Aborting update."),
                      },
                      kExitPrompt})},
        RunCase{"DownloadFailed",
                false,
                {},
                PackageNotFound,
                1,
                Join({kArgumentDrivenStart,
                      kFetched,
                      kDownloadStart,
                      {
                          Shown("Failed to download ZIP: Response status code does not "
                                "indicate success: 404 (Not Found)."),
                          Shown("Failed to download ZIP. Aborting update.", kRed),
                      },
                      kExitPrompt})},
        RunCase{"VerificationFailed",
                false,
                {},
                WrongDigest,
                1,
                Join({kArgumentDrivenStart,
                      kFetched,
                      kDownloadStart,
                      {
                          Shown(""),
                          Shown(""),
                          Shown("ZIP downloaded successfully. Size: {size} bytes", kGreen),
                          Shown("SHA256 mismatch. Expected: "
                                "0000000000000000000000000000000000000000000000000000000000000000"
                                ", Got: {sha}",
                                kRed),
                          Shown("SHA256 verification failed. Aborting update.", kRed),
                      },
                      kExitPrompt})},
        RunCase{"BackupFailed",
                false,
                {},
                BackupFolderIsAFile,
                1,
                Join({kArgumentDrivenStart,
                      kFetched,
                      kDownloadedAndVerified,
                      {
                          Shown("Creating backup at: {install}/.backup"),
                          Shown("Failed to create backup: filesystem error: cannot create "
                                "directories: Not a directory [{install}/.backup]"),
                          Shown("Failed to create backup. Aborting update."),
                      },
                      kExitPrompt})},
        RunCase{"ExtractionFailed",
                false,
                {},
                NoZipArchive,
                1,
                Join({kArgumentDrivenStart,
                      kFetched,
                      kDownloadedAndVerified,
                      {
                          Shown("Creating backup at: {install}/.backup"),
                          Shown("Backup created with 2 files."),
                          Shown("Extracting ZIP to: {install}/.update-cache/"
                                "quillmarsh_extract_00000000-0000-4000-8000-000000000002"),
                          Shown("Failed to extract ZIP: cannot open ZIP archive "
                                "'{install}/.update-cache/"
                                "quillmarsh_update_00000000-0000-4000-8000-000000000001.zip': "
                                "Not a zip archive"),
                          Shown("Backup restored successfully.", kGreen),
                      },
                      kExitPrompt})},
        RunCase{"CopyFailed",
                false,
                {},
                ArchiveWithoutEntries,
                1,
                Join({kArgumentDrivenStart,
                      kFetched,
                      kDownloadedAndVerified,
                      kBackedUpAndExtracted,
                      kCopyStart,
                      {
                          Shown("Failed to copy files: filesystem error: recursive directory "
                                "iterator cannot open directory: No such file or directory "
                                "[{install}/.update-cache/"
                                "quillmarsh_extract_00000000-0000-4000-8000-000000000002]",
                                kRed),
                          Shown("Failed to copy files. Restoring backup..."),
                          Shown("Backup restored successfully.", kGreen),
                      },
                      kExitPrompt})},
        // Before the log file is named, so on the console alone.
        RunCase{"UnexpectedError",
                false,
                {},
                LogsFolderIsAFile,
                1,
                Join({kBanner,
                      {
                          Shown("Unexpected error: std::filesystem::filesystem_error: "
                                "filesystem error: cannot create directories: Not a directory "
                                "[{install}/Logs]"),
                      },
                      kExitPrompt})},
        RunCase{"StandaloneRefused", true, {"n"}, nullptr, 2, Join({kStandaloneStart, kCancelled})},
        // The installation folder holds the game, the working folder does not:
        // nothing more is asked.
        RunCase{"StandaloneConfirmed",
                true,
                {"Y"},
                nullptr,
                0,
                Join({kStandaloneStart, kFetched, kDownloadedAndVerified, kInstalledWithNewSkin})},
        RunCase{"GameExecutableRefused",
                true,
                {"y", "y "},
                GameInWorkingFolder,
                2,
                Join({kStandaloneStart, kFetched, kGameExecutableWarning, kCancelled})},
        RunCase{"GameExecutableAccepted",
                true,
                {"y", "y"},
                GameInWorkingFolder,
                0,
                Join({kStandaloneStart, kFetched, kGameExecutableWarning, kDownloadedAndVerified,
                      kInstalledWithNewSkin})},
        RunCase{"SkinOverwritten",
                false,
                {"y"},
                SkinInstalled,
                0,
                Join({kArgumentDrivenStart, kFetched, kDownloadedAndVerified, kSkinDetected,
                      kOverwriteSkin})},
        RunCase{
            "SkinKept",
            false,
            {"n", "y"},
            SkinInstalled,
            0,
            Join({kArgumentDrivenStart,
                  kFetched,
                  kDownloadedAndVerified,
                  kSkinDetected,
                  kKeepWarning,
                  {
                      Shown("Brindlecove update mode: keep existing files and add new "
                            "files only.",
                            kYellow),
                      Shown(""),
                  },
                  kBackedUpAndExtracted,
                  kCopyStart,
                  kStaged,
                  {
                      Shown("Brindlecove mode: keep existing files and add new files.", kCyan),
                      Shown("Brindlecove results - skipped: 1, added: 1, overwritten: 0", kCyan),
                      Shown("Copied files: 5"),
                  },
                  kCompletedAndRestarted})},
        RunCase{"SkinOverwrittenAfterAll",
                false,
                {"n", "n"},
                SkinInstalled,
                0,
                Join({kArgumentDrivenStart, kFetched, kDownloadedAndVerified, kSkinDetected,
                      kKeepWarning, kOverwriteSkin})}),
    [](const ::testing::TestParamInfo<RunCase>& run) { return std::string(run.param.name); });

}  // namespace
}  // namespace Quillmarsh::Testing
