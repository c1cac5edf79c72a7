#include <exception>
#include <filesystem>
#include <string>

#include "updater/program.h"
#include "updater/support/existence_checks.h"

namespace fs = std::filesystem;

void Program::RestartGame() {
  try {
    const fs::path withExtension = fs::path(InstallDir) / "Quillmarsh.exe";
    const fs::path withoutExtension = fs::path(InstallDir) / "Quillmarsh";
    const fs::path& game =
        Quillmarsh::Updater::ExistsAsFile(withExtension) ? withExtension : withoutExtension;
    if (!Quillmarsh::Updater::ExistsAsFile(game)) {
      LogMessage("Game executable not found at " + game.string(), ConsoleColor::Red,
                 ConsoleColor::Black);
      return;
    }
    ProcessHost->StartProcess(game, InstallDir);
    LogMessage("Game restarted.", ConsoleColor::Green, ConsoleColor::Black);
  } catch (const std::exception& e) {
    LogMessage(std::string("Failed to restart game: ") + e.what(), ConsoleColor::Red,
               ConsoleColor::Black);
  }
}
