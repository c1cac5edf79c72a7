#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/culture.h"
#include "platform/file_identity.h"
#include "platform/http_client.h"
#include "platform/process_host.h"
#include "shared/records/update_manifest.h"

enum class LaunchMode { StandaloneInstall, ArgumentDriven };

enum class BrindlecoveUpdateMode { Overwrite, KeepExisting };

/// A package file as the download step left it, with the digest of the bytes
/// it wrote, so that the verification need not read the file again.
struct DownloadedPackage {
  std::string Path;
  Quillmarsh::Platform::FileIdentity Identity;
  std::array<std::uint8_t, 32> Sha256{};
};

/// The updater: its run-wide state and every step of one update. Never
/// instantiated; the run is strictly sequential, so the state needs no lock.
class Program {
 public:
  using ConsoleColor = Quillmarsh::Platform::ConsoleColor;

  Program() = delete;

  static constexpr std::string_view UpdaterFileName = "QuillmarshUpdater.exe";
  static constexpr std::string_view StagedUpdaterFileName = "QuillmarshUpdaterNew.exe";
  /// The backup's folder inside the installation.
  static constexpr std::string_view BackupFolderName = ".backup";

  /// The one HTTP client of the run.
  static std::unique_ptr<Quillmarsh::Platform::HttpClient> HttpClient;
  /// The stable channel's manifest; replaceable so that a test can serve the
  /// standalone mode from a local server.
  static std::string DefaultManifestUrl;
  static std::string ManifestUrl;
  static std::string InstallDir;
  /// Empty until InitializeLogging names the run's log file.
  static std::string LogFile;
  /// Absent until FetchManifest has decoded an object.
  static std::optional<Quillmarsh::Shared::Responses::UpdateManifest> Manifest;
  /// Set by a successful DownloadZip; absent after a failed one.
  static std::optional<DownloadedPackage> LastDownload;

  // The platform as the steps see it; tests put fakes here. Empty until
  // InitializePlatform fills them.
  static std::unique_ptr<Quillmarsh::Platform::Console> Console;
  static std::unique_ptr<Quillmarsh::Platform::Clock> Clock;
  static std::optional<Quillmarsh::Platform::Culture> Culture;
  static std::unique_ptr<Quillmarsh::Platform::ProcessHost> ProcessHost;

  /// Creates the system's console, clock, culture, process host and HTTP
  /// client where none is set yet; Main calls it first, inside its catch-all.
  static void InitializePlatform();

  /// Runs one update; the result is the process's exit code.
  static int Main(std::span<const std::string> args);
  static void ParseArguments(std::span<const std::string> args);
  static void ApplyDefaults();
  /// The exit prompt: waits for one key, then resets the console's colours.
  static void Exit();

  // Status log and prompts.
  static void InitializeLogging();
  static void LogMessage(std::string_view message, ConsoleColor color, ConsoleColor bgcolor);
  /// Asks until the answer is y or n; end of input answers no.
  static bool AskYesNo(std::string_view prompt);

  // The update steps. Each reports its own failure as a status line.
  static bool FetchManifest();
  static bool DownloadZip(const std::string& outputPath);
  static bool VerifySha256(const std::string& zipPath);
  static bool CreateBackup(const std::string& backupDir);
  static void RestoreBackup(const std::string& backupDir);
  /// filesWithoutBits: the files of sourceDir, relative to it, whose package
  /// recorded no permission bits; each takes the bits of the file it replaces.
  static bool CopyFiles(const std::string& sourceDir, const std::string& targetDir,
                        bool overwriteBrindlecoveFiles,
                        std::span<const std::filesystem::path> filesWithoutBits = {});
  static bool IsBrindlecoveRelativePath(std::string_view relativePath);
  static void RestartGame();

  /// The local time as a status line stamps it: "yyyy-MM-dd HH:mm:ss".
  static std::string FormatTimestamp(const Quillmarsh::Platform::LocalDateTime& time);
};
