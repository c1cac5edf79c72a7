#include "updater/program.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>
#include <typeinfo>

#include "platform/executable_path.h"
#include "platform/file_system_flush.h"
#include "platform/guid.h"
#include "platform/utf8_path.h"
#include "platform/zip_archive.h"
#include "shared/support/readable_type_name.h"
#include "shared/text/white_space.h"
#include "updater/support/existence_checks.h"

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

constexpr std::string_view kWarningRule = "========================== Warning! ==========================";
constexpr std::string_view kClosingRule = "==============================================================";

void Line(std::string_view text, ConsoleColor color = ConsoleColor::White) {
  Program::LogMessage(text, color, ConsoleColor::Black);
}

// The folder of the running executable, as the OS knows it, not the
// working folder the user happened to start it from.
std::string ExecutableFolder() {
  std::string folder = Utf8FromPath(Quillmarsh::Platform::ExecutablePath().parent_path());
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
  if (Program::AskYesNo("Do you want to overwrite Brindlecove files with the latest version? (y/n)")) {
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
  const fs::path file = PathFromUtf8(path);
  if (fs::exists(fs::symlink_status(file))) fs::remove(file);
}

void DeleteFolderIfExists(const std::string& path) {
  const fs::path folder = PathFromUtf8(path);
  if (fs::exists(fs::symlink_status(folder))) fs::remove_all(folder);
}

int Cancel() {
  Line("Update cancelled.", ConsoleColor::Red);
  Program::Exit();
  return kExitCancelled;
}

int Abort() {
  Program::Exit();
  return kExitFailure;
}

int Run(std::span<const std::string> args) {
  const LaunchMode mode = args.empty() ? LaunchMode::StandaloneInstall : LaunchMode::ArgumentDriven;

  // 1-3: command line, banner, log file.
  Program::ParseArguments(args);
  Program::ApplyDefaults();
  Line(kUpdaterBanner, ConsoleColor::Blue);
  Program::InitializeLogging();

  // 4-5: start lines and the install confirmation.
  Line("===================== Updater Started ========================", ConsoleColor::Cyan);
  Line("");
  Line("Install Directory: " + Program::InstallDir);
  Line(mode == LaunchMode::StandaloneInstall ? "Launch mode: standalone install (no arguments)."
                                             : "Launch mode: argument-driven update.");
  if (mode == LaunchMode::StandaloneInstall) {
    ShowInstallWarning();
    if (!ConfirmOnce()) return Cancel();
  }

  // 6-7: the manifest, and the replacement confirmation.
  Line("");
  if (!Program::FetchManifest()) {
    Line("Failed to fetch manifest. Aborting update.");
    return Abort();
  }
  if (mode == LaunchMode::StandaloneInstall &&
      Quillmarsh::Updater::ExistsAsFile("Quillmarsh.exe")) {
    ShowGameExecutableWarning();
    if (!ConfirmOnce()) return Cancel();
  }

  // 8-10: download and verification.
  Line("Starting download...");
  const fs::path cacheDir = PathFromUtf8(Program::InstallDir) / ".update-cache";
  fs::create_directories(cacheDir);
  const std::string zipPath =
      Utf8FromPath(cacheDir / ("quillmarsh_update_" + Quillmarsh::Platform::NewGuid() + ".zip"));
  Line("Downloading update to: " + zipPath);
  Line("");
  if (!Program::DownloadZip(zipPath)) {
    Line("Failed to download ZIP. Aborting update.", ConsoleColor::Red);
    DeleteFileIfExists(zipPath);
    return Abort();
  }
  if (!Program::VerifySha256(zipPath)) {
    Line("SHA256 verification failed. Aborting update.", ConsoleColor::Red);
    DeleteFileIfExists(zipPath);
    return Abort();
  }

  // 11: the skin folder.
  Line("");
  BrindlecoveUpdateMode skinMode = BrindlecoveUpdateMode::Overwrite;
  if (Quillmarsh::Updater::ExistsAsFolder(PathFromUtf8(Program::InstallDir) / "Skins" /
                                          "Brindlecove")) {
    skinMode = AskBrindlecoveMode();
    Line("");
  }

  // 12: backup.
  const std::string backupDir =
      Utf8FromPath(PathFromUtf8(Program::InstallDir) / Program::BackupFolderName);
  const std::string extractDir =
      Utf8FromPath(cacheDir / ("quillmarsh_extract_" + Quillmarsh::Platform::NewGuid()));
  Line("Creating backup at: " + backupDir);
  if (!Program::CreateBackup(backupDir)) {
    Line("Failed to create backup. Aborting update.");
    DeleteFileIfExists(zipPath);
    return Abort();
  }

  // 13-14: extraction and installation, with the backup restored on failure.
  const auto restoreAndAbort = [&] {
    Program::RestoreBackup(backupDir);
    DeleteFileIfExists(zipPath);
    DeleteFolderIfExists(extractDir);
    return Abort();
  };
  Line("Extracting ZIP to: " + extractDir);
  try {
    Quillmarsh::Platform::ExtractZipToDirectory(PathFromUtf8(zipPath), PathFromUtf8(extractDir));
    // On the disk before the copy names any of them in the installation. The
    // cache folder, because an empty package leaves no extraction folder.
    Quillmarsh::Platform::FlushFileSystem(cacheDir);
  } catch (const std::exception& error) {
    Line(std::string("Failed to extract ZIP: ") + error.what());
    return restoreAndAbort();
  }
  Line("");
  Line("Copying files to install directory...");
  if (!Program::CopyFiles(extractDir, Program::InstallDir,
                          skinMode == BrindlecoveUpdateMode::Overwrite)) {
    Line("Failed to copy files. Restoring backup...");
    return restoreAndAbort();
  }

  // 15-16: clean-up and the game.
  Line("");
  Line("Update completed successfully.", ConsoleColor::Green);
  fs::remove(PathFromUtf8(zipPath));
  fs::remove_all(PathFromUtf8(extractDir));
  DeleteFolderIfExists(backupDir);
  Line("Restarting Quillmarsh...");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Line("");
  Program::RestartGame();
  Line("===================== Updater Finished ========================", ConsoleColor::Cyan);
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
