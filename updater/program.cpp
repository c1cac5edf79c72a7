#include "updater/program.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_flush.h"
#include "platform/utf8_path.h"
#include "platform/zip_archive.h"
#include "shared/support/readable_type_name.h"
#include "shared/text/white_space.h"
#include "updater/support/existence_checks.h"
#include "updater/support/leftovers.h"

namespace fs = std::filesystem;
using Quillmarsh::Platform::ConsoleColor;
using Quillmarsh::Platform::PathFromUtf8;
using Quillmarsh::Platform::Utf8FromPath;

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitCancelled = 2;

constexpr std::string_view kUpdaterBanner =
    "\n"
    "  ##  #  # ### #    #    #   #  ##  ###   ### #  #    #  # ###  ###   ##  #### #### ###  \n"
    " #  # #  #  #  #    #    ## ## #  # #  # #    #  #    #  # #  # #  # #  #  ##  #    #  # \n"
    " #  # #  #  #  #    #    # # # #### ###   ##  ####    #  # ###  #  # ####  ##  ###  ###  \n"
    " # ## #  #  #  #    #    #   # #  # # #     # #  #    #  # #    #  # #  #  ##  #    # #  \n"
    "  ###  ##  ### #### #### #   # #  # #  # ###  #  #     ##  #    ###  #  #  ##  #### #  # \n";

constexpr std::string_view kWarningRule =
    "========================== Warning! ==========================";
constexpr std::string_view kClosingRule =
    "==============================================================";

void Line(std::string_view text, ConsoleColor color = ConsoleColor::White) {
  Program::LogMessage(text, color, ConsoleColor::Black);
}

// The folder of the running executable, as the OS knows it, not the
// working folder the user happened to start it from.
std::string ExecutableFolder() {
  std::string folder = Utf8FromPath(Program::ProcessHost->ExecutablePath().parent_path());
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  // An executable in the root keeps the root: an empty text would name the
  // working folder instead.
  return folder.empty() ? std::string(1, fs::path::preferred_separator) : folder;
}

// Exactly one line, not trimmed: only "y" or "Y" goes on.
bool ConfirmOnce() {
  const std::optional<std::string> answer = Program::Console->ReadLine();
  return answer && (*answer == "y" || *answer == "Y");
}

void ShowInstallWarning() {
  Line("");
  Line(kWarningRule, ConsoleColor::Yellow);
  Line("");
  Line("Updater is running in standalone install mode.");
  Line("");
  Line("Quillmarsh will be installed into the SAME directory");
  Line("where this updater executable is currently located.");
  Line("");
  Line("If you placed this updater on your Desktop, Downloads folder,", ConsoleColor::Red);
  Line("or any other temporary location, many game files will be", ConsoleColor::Red);
  Line("created there and your files may become cluttered.", ConsoleColor::Red);
  Line("");
  Line("It is strongly recommended to move this updater into a");
  Line("dedicated folder before continuing.");
  Line("");
  Line("Are you sure you want to continue? (y/n)", ConsoleColor::DarkYellow);
  Line("");
  Line(kClosingRule, ConsoleColor::Yellow);
}

void ShowGameExecutableWarning() {
  const auto& version = Program::Manifest ? Program::Manifest->Version : std::nullopt;
  Line("");
  Line(kWarningRule, ConsoleColor::Yellow);
  Line("");
  Line("Executable File \"Quillmarsh.exe\" exists.");
  Line("It will be replaced with the latest version: " + version.value_or(""));
  Line("Are you sure you want to continue? (y/n)", ConsoleColor::DarkYellow);
  Line("");
  Line(kClosingRule, ConsoleColor::Yellow);
}

BrindlecoveUpdateMode AskBrindlecoveMode() {
  constexpr std::string_view kOverwriteLine = "Brindlecove update mode: overwrite existing files.";
  Line("Brindlecove is detected!", ConsoleColor::Cyan);
  if (Program::AskYesNo(
          "Do you want to overwrite Brindlecove files with the latest version? (y/n)")) {
    Line(kOverwriteLine, ConsoleColor::Green);
    return BrindlecoveUpdateMode::Overwrite;
  }
  Line("Warning: If you keep your existing Brindlecove files,", ConsoleColor::Yellow);
  Line("some legacy images/files may not match the latest version. ", ConsoleColor::Yellow);
  if (Program::AskYesNo("Continue with keeping existing files? (y/n)")) {
    Line("Brindlecove update mode: keep existing files and add new files only.",
         ConsoleColor::Yellow);
    return BrindlecoveUpdateMode::KeepExisting;
  }
  Line(kOverwriteLine, ConsoleColor::Green);
  return BrindlecoveUpdateMode::Overwrite;
}

void DeleteFileIfExists(const std::string& path) {
  Quillmarsh::Platform::RemoveFile(PathFromUtf8(path));
}

void DeleteFolderIfExists(const std::string& path) {
  Quillmarsh::Platform::RemoveTree(PathFromUtf8(path));
}

// Where one run keeps its work inside the installation. Each path is named
// when the run reaches the phase that first needs it.
struct WorkPaths {
  fs::path CacheFolder;
  std::string Package;
  std::string BackupFolder;
  std::string ExtractionFolder;
  /// The extracted files whose package recorded no permission bits.
  std::vector<fs::path> FilesWithoutBits;
};

int Cancel() {
  Line("Update cancelled.", ConsoleColor::Red);
  Program::Exit();
  return kExitCancelled;
}

int Abort() {
  Program::Exit();
  return kExitFailure;
}

// The command line, the banner, the log file and the start lines.
LaunchMode Start(std::span<const std::string> args) {
  const LaunchMode mode = args.empty() ? LaunchMode::StandaloneInstall : LaunchMode::ArgumentDriven;
  Program::ParseArguments(args);
  Program::ApplyDefaults();
  Line(kUpdaterBanner, ConsoleColor::Blue);
  Program::InitializeLogging();

  Line("===================== Updater Started ========================", ConsoleColor::Cyan);
  Line("");
  Line("Install Directory: " + Program::InstallDir);
  Line(mode == LaunchMode::StandaloneInstall ? "Launch mode: standalone install (no arguments)."
                                             : "Launch mode: argument-driven update.");
  return mode;
}

// Installing into the updater's own folder is confirmed before anything is
// fetched or written.
bool ConfirmStandaloneInstall() {
  ShowInstallWarning();
  return ConfirmOnce();
}

bool Fetch() {
  Line("");
  if (Program::FetchManifest()) return true;
  Line("Failed to fetch manifest. Aborting update.");
  return false;
}

// The bare name in the working folder, where a standalone install was
// started from, not the installation folder.
bool GameExecutableInWorkingFolder() {
  return Quillmarsh::Updater::ExistsAsFile(Program::ProcessHost->WorkingFolder() /
                                           "Quillmarsh.exe");
}

bool ConfirmGameReplacement() {
  ShowGameExecutableWarning();
  return ConfirmOnce();
}

// The package into the cache folder, then its digest against the manifest's.
// A package that fails either is deleted; so are the packages and
// extraction folders that earlier runs left there.
bool Download(WorkPaths& paths) {
  Line("Starting download...");
  paths.CacheFolder = PathFromUtf8(Program::InstallDir) / ".update-cache";
  Quillmarsh::Platform::CreateFolders(paths.CacheFolder);
  // A run killed or closed halfway never deleted its own.
  Quillmarsh::Updater::RemoveEarlierDownloads(paths.CacheFolder);
  paths.Package = Utf8FromPath(paths.CacheFolder /
                               ("quillmarsh_update_" + Program::ProcessHost->NewGuid() + ".zip"));
  Line("Downloading update to: " + paths.Package);
  Line("");
  if (!Program::DownloadZip(paths.Package)) {
    Line("Failed to download ZIP. Aborting update.", ConsoleColor::Red);
    DeleteFileIfExists(paths.Package);
    return false;
  }
  if (!Program::VerifySha256(paths.Package)) {
    Line("SHA256 verification failed. Aborting update.", ConsoleColor::Red);
    DeleteFileIfExists(paths.Package);
    return false;
  }
  return true;
}

// Asked only when the installation has the skin folder.
BrindlecoveUpdateMode ChooseSkinMode() {
  Line("");
  if (!Quillmarsh::Updater::ExistsAsFolder(PathFromUtf8(Program::InstallDir) / "Skins" /
                                           "Brindlecove")) {
    return BrindlecoveUpdateMode::Overwrite;
  }
  const BrindlecoveUpdateMode mode = AskBrindlecoveMode();
  Line("");
  return mode;
}

bool BackUp(WorkPaths& paths) {
  paths.BackupFolder = Utf8FromPath(PathFromUtf8(Program::InstallDir) / Program::BackupFolderName);
  paths.ExtractionFolder =
      Utf8FromPath(paths.CacheFolder / ("quillmarsh_extract_" + Program::ProcessHost->NewGuid()));
  Line("Creating backup at: " + paths.BackupFolder);
  if (Program::CreateBackup(paths.BackupFolder)) return true;
  Line("Failed to create backup. Aborting update.");
  DeleteFileIfExists(paths.Package);
  return false;
}

bool Extract(WorkPaths& paths) {
  Line("Extracting ZIP to: " + paths.ExtractionFolder);
  try {
    paths.FilesWithoutBits = Quillmarsh::Platform::ExtractZipToDirectory(
        PathFromUtf8(paths.Package), PathFromUtf8(paths.ExtractionFolder));
    // On the disk before the copy names any of them in the installation.
    // Only this run's folder: whatever else lies in the cache is none of its
    // business. An empty package leaves none, and then nothing to flush.
    const fs::path extraction = PathFromUtf8(paths.ExtractionFolder);
    if (Quillmarsh::Updater::ExistsAsFolder(extraction)) {
      Quillmarsh::Platform::FlushFileSystem(extraction);
    }
    return true;
  } catch (const std::exception& error) {
    Line(std::string("Failed to extract ZIP: ") + error.what());
    return false;
  }
}

bool CopyIntoInstallation(const WorkPaths& paths, BrindlecoveUpdateMode skinMode) {
  Line("");
  Line("Copying files to install directory...");
  if (Program::CopyFiles(paths.ExtractionFolder, Program::InstallDir,
                         skinMode == BrindlecoveUpdateMode::Overwrite, paths.FilesWithoutBits)) {
    return true;
  }
  Line("Failed to copy files. Restoring backup...");
  return false;
}

// After a failed extraction or copy the installation may hold some new
// files: the backup goes back over it before the run ends.
int RestoreAndAbort(const WorkPaths& paths) {
  Program::RestoreBackup(paths.BackupFolder);
  DeleteFileIfExists(paths.Package);
  DeleteFolderIfExists(paths.ExtractionFolder);
  return Abort();
}

// The cache folder and the logs stay; this run's package, extraction and
// backup go.
void CleanUp(const WorkPaths& paths) {
  Line("");
  Line("Update completed successfully.", ConsoleColor::Green);
  DeleteFileIfExists(paths.Package);
  DeleteFolderIfExists(paths.ExtractionFolder);
  DeleteFolderIfExists(paths.BackupFolder);
}

void RestartAndFinish() {
  constexpr std::chrono::milliseconds kPauseBeforeRestart{2000};
  Line("Restarting Quillmarsh...");
  Program::ProcessHost->Pause(kPauseBeforeRestart);
  Line("");
  Program::RestartGame();
  Line("===================== Updater Finished ========================", ConsoleColor::Cyan);
}

int Run(std::span<const std::string> args) {
  const LaunchMode mode = Start(args);
  const bool standalone = mode == LaunchMode::StandaloneInstall;
  if (standalone && !ConfirmStandaloneInstall()) return Cancel();
  if (!Fetch()) return Abort();
  if (standalone && GameExecutableInWorkingFolder() && !ConfirmGameReplacement()) return Cancel();

  WorkPaths paths;
  if (!Download(paths)) return Abort();
  const BrindlecoveUpdateMode skinMode = ChooseSkinMode();
  if (!BackUp(paths)) return Abort();
  if (!Extract(paths) || !CopyIntoInstallation(paths, skinMode)) return RestoreAndAbort(paths);
  CleanUp(paths);
  RestartAndFinish();
  return kExitSuccess;
}

// The error's kind as a reader would name it, e.g. std::filesystem::filesystem_error.
std::string KindOf(const std::exception& error) {
  std::string name = Quillmarsh::Shared::ReadableTypeName(typeid(error));
  for (std::size_t at; (at = name.find("__cxx11::")) != std::string::npos;) name.erase(at, 9);
  return name;
}

// The catch-all's report. The prompt itself may fail (a console gone away),
// and the console may never have been created; the process must still end
// in an orderly way.
void ReportUnexpectedError(const std::string& text) noexcept {
  try {
    if (Program::Console && Program::Clock && Program::Culture) {
      Program::LogMessage("Unexpected error: " + text, ConsoleColor::White, ConsoleColor::Black);
      Program::Exit();
    } else {
      std::fprintf(stderr, "Unexpected error: %s\n", text.c_str());
    }
  } catch (...) {
  }
}

}  // namespace

void Program::ParseArguments(std::span<const std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i + 1 >= args.size()) break;
    if (args[i] == "--manifest-url") {
      ManifestUrl = args[++i];
    } else if (args[i] == "--install-dir") {
      InstallDir = args[++i];
    }
  }
}

void Program::ApplyDefaults() {
  using Quillmarsh::Shared::Text::IsBlank;
  if (IsBlank(ManifestUrl)) ManifestUrl = DefaultManifestUrl;
  if (IsBlank(InstallDir)) InstallDir = ExecutableFolder();
}

void Program::Exit() {
  LogMessage("Press any key to exit...", ConsoleColor::Red, ConsoleColor::Black);
  Console->ReadKey();
  Console->ResetColor();
}

void Program::InitializePlatform() {
  // The console first: everything after it can report its failure there.
  if (!Console) Console = Quillmarsh::Platform::MakeSystemConsole();
  if (!Clock) Clock = Quillmarsh::Platform::MakeSystemClock();
  if (!Culture) Culture = Quillmarsh::Platform::CurrentCulture();
  if (!ProcessHost) ProcessHost = Quillmarsh::Platform::MakeSystemProcessHost();
  if (!HttpClient) HttpClient = Quillmarsh::Platform::MakeHttpClient();
}

int Program::Main(std::span<const std::string> args) {
  try {
    InitializePlatform();
    return Run(args);
  } catch (const std::exception& error) {
    ReportUnexpectedError(KindOf(error) + ": " + error.what());
  } catch (...) {
    ReportUnexpectedError("unknown error");
  }
  return kExitFailure;
}
