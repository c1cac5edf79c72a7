#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/console.h"
#include "platform/win32_text.h"

namespace Quillmarsh::Platform {
namespace {

// The attributes the console had when the first console object was made,
// read once: every reset and the end of the process return to them.
struct StartColours {
  HANDLE Output = INVALID_HANDLE_VALUE;
  WORD Attributes = 0;
  bool Known = false;
};

StartColours& Start() {
  static StartColours start;
  return start;
}

void RestoreStartColours() {
  const StartColours& start = Start();
  if (start.Known) SetConsoleTextAttribute(start.Output, start.Attributes);
}

// As a C stream's buffer for a file or a pipe.
constexpr std::size_t kBufferSize = 4096;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

class SystemConsole final : public Console {
 public:
  SystemConsole()
      : output_(GetStdHandle(STD_OUTPUT_HANDLE)),
        input_(GetStdHandle(STD_INPUT_HANDLE)),
        output_is_console_(IsConsole(output_)),
        input_is_console_(IsConsole(input_)) {
    static std::once_flag once;
    std::call_once(once, [this] {
      CONSOLE_SCREEN_BUFFER_INFO info;
      if (output_is_console_ && GetConsoleScreenBufferInfo(output_, &info)) {
        Start() = {output_, info.wAttributes, true};
        std::atexit(RestoreStartColours);
      }
    });
    attributes_ = Start().Known ? Start().Attributes : 0x07;
  }

  ~SystemConsole() override { Flush(); }
  SystemConsole(const SystemConsole&) = delete;
  SystemConsole& operator=(const SystemConsole&) = delete;

  // A console shows each write as it happens (the progress line has no line
  // end); a file or a pipe gets whole lines, or a full buffer, at a time.
  void Write(std::string_view text) override {
    if (output_is_console_) {
      WriteOut(text);
      return;
    }
    buffered_.append(text);
    if (buffered_.size() >= kBufferSize) Flush();
  }

  void WriteLine(std::string_view text) override {
    if (output_is_console_) {
      WriteOut(text);
      WriteOut("\r\n");
      return;
    }
    buffered_.append(text).append("\r\n");
    Flush();
  }

  void SetForegroundColor(ConsoleColor color) override {
    SetAttributes(static_cast<WORD>((attributes_ & ~0x0F) | static_cast<WORD>(color)));
  }

  void SetBackgroundColor(ConsoleColor color) override {
    SetAttributes(static_cast<WORD>((attributes_ & ~0xF0) | (static_cast<WORD>(color) << 4)));
  }

  void ResetColor() override {
    if (Start().Known) SetAttributes(Start().Attributes);
  }

  std::optional<std::string> ReadLine() override {
    Flush();
    return input_is_console_ ? ReadConsoleLine() : ReadStreamLine();
  }

  void ReadKey() override {
    Flush();
    if (!input_is_console_) return;
    for (;;) {
      INPUT_RECORD record;
      DWORD count = 0;
      if (!ReadConsoleInputW(input_, &record, 1, &count) || count == 0) return;
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      const WORD key = record.Event.KeyEvent.wVirtualKeyCode;
      // Modifiers alone are no key press of their own.
      if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL ||
          key == VK_NUMLOCK || key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN) {
        continue;
      }
      const wchar_t typed = record.Event.KeyEvent.uChar.UnicodeChar;
      if (typed >= 0x20 && typed != 0x7F) WriteOut(Win32::ToUtf8(std::wstring_view(&typed, 1)));
      return;
    }
  }

 private:
  void SetAttributes(WORD attributes) {
    attributes_ = attributes;
    // Colours belong to the console; a file or pipe gets the text alone.
    if (output_is_console_) SetConsoleTextAttribute(output_, attributes_);
  }

  void Flush() {
    WriteOut(buffered_);
    buffered_.clear();
  }

  // Output that cannot be delivered (a reader that has closed its pipe, a
  // console that was closed, no standard output at all) is dropped with the
  // rest of this write; the next write tries again.
  void WriteOut(std::string_view text) {
    if (text.empty()) return;
    if (output_is_console_) {
      const std::wstring wide = Win32::ToUtf16(text);
      std::wstring_view rest = wide;
      while (!rest.empty()) {
        std::size_t piece = std::min<std::size_t>(rest.size(), 16 * 1024);
        // A surrogate pair stays in one piece.
        if (piece < rest.size() && rest[piece - 1] >= 0xD800 && rest[piece - 1] <= 0xDBFF) --piece;
        DWORD written = 0;
        if (!WriteConsoleW(output_, rest.data(), static_cast<DWORD>(piece), &written, nullptr) ||
            written == 0) {
          return;
        }
        rest.remove_prefix(written);
      }
      return;
    }
    while (!text.empty()) {
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(output_, text.data(), piece, &written, nullptr) || written == 0) return;
      text.remove_prefix(written);
    }
  }

  // The console edits and echoes the line itself; it arrives as UTF-16.
  std::optional<std::string> ReadConsoleLine() {
    std::wstring line;
    bool any = false;
    for (;;) {
      wchar_t piece[256];
      DWORD count = 0;
      if (!ReadConsoleW(input_, piece, static_cast<DWORD>(std::size(piece)), &count, nullptr) ||
          count == 0) {
        break;
      }
      any = true;
      std::wstring_view got(piece, count);
      const auto end = got.find(L'\n');
      const std::wstring_view kept = got.substr(0, end);
      if (line.size() < ConsoleLineLimit) {
        line.append(kept.substr(0, ConsoleLineLimit - line.size()));
      }
      if (end != std::wstring_view::npos) {
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        // Ctrl+Z alone on a line is the console's end of input.
        if (line == L"\x1a") return std::nullopt;
        return Win32::ToUtf8(line);
      }
    }
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    return Win32::ToUtf8(line);
  }

  // A file or pipe holds UTF-8. What is read past the line stays here for
  // the next read, as a C stream's buffer would keep it.
  std::optional<std::string> ReadStreamLine() {
    std::string line;
    bool any = false;
    for (;;) {
      if (pending_.empty()) {
        char buffer[4096];
        DWORD count = 0;
        if (!ReadFile(input_, buffer, sizeof buffer, &count, nullptr) || count == 0) break;
        pending_.assign(buffer, count);
      }
      any = true;
      const std::size_t end = pending_.find('\n');
      const std::string_view piece = std::string_view(pending_).substr(0, end);
      if (line.size() < ConsoleLineLimit) {
        line.append(piece.substr(0, ConsoleLineLimit - line.size()));
      }
      if (end != std::string::npos) {
        pending_.erase(0, end + 1);
        break;
      }
      pending_.clear();
    }
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  HANDLE output_;
  HANDLE input_;
  bool output_is_console_;
  bool input_is_console_;
  WORD attributes_;
  std::string pending_;
  // Output for a file or a pipe that has not yet gone out.
  std::string buffered_;
};

}  // namespace

std::unique_ptr<Console> MakeSystemConsole() { return std::make_unique<SystemConsole>(); }

}  // namespace Quillmarsh::Platform
