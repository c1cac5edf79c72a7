#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace Quillmarsh::Testing {

using Platform::ConsoleColor;

/// One line as the user saw it: the text of a WriteLine and its colours.
struct ShownLine {
  std::string Text;
  ConsoleColor Color;
  ConsoleColor Background = ConsoleColor::Black;
  bool operator==(const ShownLine&) const = default;
};

/// Records what the updater shows and answers its reads from a script.
class FakeConsole final : public Platform::Console {
 public:
  void Write(std::string_view text) override;
  void WriteLine(std::string_view text) override;
  void SetForegroundColor(ConsoleColor color) override { foreground_ = color; }
  void SetBackgroundColor(ConsoleColor color) override { background_ = color; }
  void ResetColor() override;
  std::optional<std::string> ReadLine() override;
  void ReadKey() override { ++keys_read_; }

  /// Queues the answers ReadLine gives; after them, end of input.
  void QueueInput(std::vector<std::string> lines);

  /// Each WriteLine's text (without what Write put before it on that line).
  const std::vector<ShownLine>& Lines() const { return lines_; }
  /// Texts of Lines() alone.
  std::vector<std::string> Texts() const;
  /// Everything written, in order, without colours.
  const std::string& Output() const { return output_; }
  int KeysRead() const { return keys_read_; }
  int LinesRead() const { return lines_read_; }
  ConsoleColor Foreground() const { return foreground_; }
  ConsoleColor Background() const { return background_; }

  /// The colours a reset returns to, as a terminal's own would be.
  static constexpr ConsoleColor kStartForeground = ConsoleColor::Gray;
  static constexpr ConsoleColor kStartBackground = ConsoleColor::DarkBlue;

 private:
  std::vector<ShownLine> lines_;
  std::string output_;
  std::deque<std::string> input_;
  ConsoleColor foreground_ = kStartForeground;
  ConsoleColor background_ = kStartBackground;
  int keys_read_ = 0;
  int lines_read_ = 0;
};

}  // namespace Quillmarsh::Testing
