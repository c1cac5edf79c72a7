/*
 * Relaunches the game from the install folder and logs either that it started or why it could not.
 */
#include <exception>
#include <filesystem>
#include <string>

#include "platform/utf8_path.h"
#include "updater/program.h"
#include "updater/support/existence_checks.h"

namespace fs = std::filesystem;
using Quillmarsh::Platform::PathFromUtf8;
using Quillmarsh::Platform::Utf8FromPath;

void Program::RestartGame() {
  try {
    const fs::path withExtension = PathFromUtf8(InstallDir) / "Quillmarsh.exe";
    const fs::path withoutExtension = PathFromUtf8(InstallDir) / "Quillmarsh";
    // Prefers Quillmarsh.exe; when that is absent the bare name is tested below, so a missing game
    // is reported under the bare path.
    const fs::path& game =
        Quillmarsh::Updater::ExistsAsFile(withExtension) ? withExtension : withoutExtension;
    if (!Quillmarsh::Updater::ExistsAsFile(game)) {
      LogMessage("Game executable not found at " + Utf8FromPath(game), ConsoleColor::Red,
                 ConsoleColor::Black);
      return;
    }
    ProcessHost->StartProcess(game, PathFromUtf8(InstallDir));
    LogMessage("Game restarted.", ConsoleColor::Green, ConsoleColor::Black);
  } catch (const std::exception& e) {
    LogMessage(std::string("Failed to restart game: ") + e.what(), ConsoleColor::Red,
               ConsoleColor::Black);
  }
}
