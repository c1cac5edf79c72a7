#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Quillmarsh::Platform {

/// The console's 16-colour palette, numbered as the Windows console numbers it.
enum class ConsoleColor {
  Black,
  DarkBlue,
  DarkGreen,
  DarkCyan,
  DarkRed,
  DarkMagenta,
  DarkYellow,
  Gray,
  DarkGray,
  Blue,
  Green,
  Cyan,
  Red,
  Magenta,
  Yellow,
  White,
};

/// The longest line ReadLine gives, in bytes; the rest of a longer line, up
/// to its line end, is read and dropped.
inline constexpr std::size_t ConsoleLineLimit = 64 * 1024;

/// The few console operations the updater needs. Abstract so tests can record
/// what was shown; the real implementation is MakeSystemConsole().
///
/// Writes never fail: output that cannot be delivered (a reader that has gone
/// away, a terminal that has hung up) is dropped, since the log file keeps the
/// record and an update must not stop half-way over what the user sees.
class Console {
 public:
  virtual ~Console() = default;

  virtual void Write(std::string_view text) = 0;
  /// Writes text followed by a line end.
  virtual void WriteLine(std::string_view text) = 0;
  virtual void SetForegroundColor(ConsoleColor color) = 0;
  virtual void SetBackgroundColor(ConsoleColor color) = 0;
  /// Back to the colours the console had when the process started.
  virtual void ResetColor() = 0;
  /// One line without its line end, cut at ConsoleLineLimit; nullopt at end
  /// of input.
  virtual std::optional<std::string> ReadLine() = 0;
  /// Waits for one key press and echoes it; returns at once when no key can
  /// be read (end of input, no terminal).
  virtual void ReadKey() = 0;
};

/// Standard input and output, coloured where they are a terminal (POSIX:
/// ANSI colours unless NO_COLOR is set) or a console (Windows: the console's
/// text attributes), plain UTF-8 text on a file or pipe; the colours the
/// console had at start come back at every reset and at exit. On a terminal
/// or console every write is shown at once; to a file or a pipe output is
/// buffered and goes out at each line end.
std::unique_ptr<Console> MakeSystemConsole();

}  // namespace Quillmarsh::Platform
