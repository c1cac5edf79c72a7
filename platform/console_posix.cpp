#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "platform/console.h"

namespace Quillmarsh::Platform {
namespace {

// ANSI codes of the palette, foreground; the background adds 10.
int AnsiForeground(ConsoleColor color) {
  static constexpr int kCodes[] = {30, 34, 32, 36, 31, 35, 33, 37,
                                   90, 94, 92, 96, 91, 95, 93, 97};
  return kCodes[static_cast<int>(color)];
}

bool ColoursWanted() {
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && *no_color != '\0') return false;
  return isatty(STDOUT_FILENO) == 1;
}

void WriteOut(std::string_view text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    throw std::system_error(errno, std::generic_category(), "cannot write to the console");
  }
}

// Whatever ends the process, the terminal gets its own colours back.
void RestoreTerminalColours() {
  std::fputs("\x1b[0m", stdout);
  std::fflush(stdout);
}

class SystemConsole final : public Console {
 public:
  SystemConsole() : colours_(ColoursWanted()) {
    if (colours_) {
      static std::once_flag registered;
      std::call_once(registered, [] { std::atexit(RestoreTerminalColours); });
    }
  }

  void Write(std::string_view text) override { WriteOut(text); }

  void WriteLine(std::string_view text) override {
    WriteOut(text);
    WriteOut("\n");
    std::fflush(stdout);
  }

  void SetForegroundColor(ConsoleColor color) override {
    if (colours_) std::fprintf(stdout, "\x1b[%dm", AnsiForeground(color));
  }

  void SetBackgroundColor(ConsoleColor color) override {
    if (colours_) std::fprintf(stdout, "\x1b[%dm", AnsiForeground(color) + 10);
  }

  void ResetColor() override {
    if (colours_) WriteOut("\x1b[0m");
  }

  std::optional<std::string> ReadLine() override {
    std::fflush(stdout);
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  void ReadKey() override {
    std::fflush(stdout);
    if (isatty(STDIN_FILENO) != 1) return;
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    char key = 0;
    const ssize_t got = read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (got == 1 && key >= 0x20 && key != 0x7f) {
      WriteOut(std::string_view(&key, 1));
      std::fflush(stdout);
    }
  }

 private:
  bool colours_;
};

}  // namespace

std::unique_ptr<Console> MakeSystemConsole() { return std::make_unique<SystemConsole>(); }

}  // namespace Quillmarsh::Platform
