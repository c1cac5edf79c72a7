#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <span>

#include "platform/console.h"
#include "platform/posix_io.h"

namespace Quillmarsh::Platform {
namespace {

// ANSI codes of the palette, foreground; the background adds 10.
int AnsiForeground(ConsoleColor color) {
  static constexpr int kCodes[] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  return kCodes[static_cast<int>(color)];
}

bool ColoursWanted() {
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && *no_color != '\0') return false;
  return isatty(STDOUT_FILENO) == 1;
}

// Output that cannot be delivered is dropped; clearing the error lets the
// next write try again (a terminal may come back, a pipe never does).
void WriteOut(std::string_view text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    std::clearerr(stdout);
  }
}

void Flush() {
  if (std::fflush(stdout) != 0) std::clearerr(stdout);
}

// Whatever ends the process, the terminal gets its own colours back.
void RestoreTerminalColours() {
  std::fputs("\x1b[0m", stdout);
  std::fflush(stdout);
}

class SystemConsole final : public Console {
 public:
  SystemConsole() : terminal_(isatty(STDOUT_FILENO) == 1), colours_(ColoursWanted()) {
    // A reader of our output that goes away (`| head`) must cost that output
    // only: the write fails with EPIPE instead of the signal killing the
    // process between two steps of an update.
    static std::once_flag ignored;
    std::call_once(ignored, [] { std::signal(SIGPIPE, SIG_IGN); });
    if (colours_) {
      static std::once_flag registered;
      std::call_once(registered, [] { std::atexit(RestoreTerminalColours); });
    }
  }

  // A terminal shows each write as it happens (the progress line has no line
  // end); files and pipes keep the buffer until the line is done.
  void Write(std::string_view text) override {
    WriteOut(text);
    if (terminal_) Flush();
  }

  void WriteLine(std::string_view text) override {
    WriteOut(text);
    WriteOut("\n");
    Flush();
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
    Flush();
    std::string line;
    bool cut = false;
    int c;
    flockfile(stdin);
    while ((c = getc_unlocked(stdin)) != EOF && c != '\n') {
      if (line.size() < ConsoleLineLimit) {
        line.push_back(static_cast<char>(c));
      } else {
        cut = true;
      }
    }
    funlockfile(stdin);
    if (c == EOF && line.empty()) return std::nullopt;
    if (!cut && !line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  void ReadKey() override {
    Flush();
    if (isatty(STDIN_FILENO) != 1) return;
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    char key = 0;
    const ssize_t got = Posix::Read(STDIN_FILENO, std::as_writable_bytes(std::span(&key, 1)));
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (got == 1 && key >= 0x20 && key != 0x7f) {
      WriteOut(std::string_view(&key, 1));
      Flush();
    }
  }

 private:
  bool terminal_;
  bool colours_;
};

}  // namespace

std::unique_ptr<Console> MakeSystemConsole() { return std::make_unique<SystemConsole>(); }

}  // namespace Quillmarsh::Platform
