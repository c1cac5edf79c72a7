/*
 * Captures console output in memory and serves queued input lines in order. Write only appends to
 * the output text, while WriteLine also records the line together with the current colours, so
 * Texts returns only what WriteLine wrote.
 */
#include "tests/support/fake_console.h"

namespace Quillmarsh::Testing {

void FakeConsole::Write(std::string_view text) { output_.append(text); }

void FakeConsole::WriteLine(std::string_view text) {
  output_.append(text).append("\n");
  lines_.push_back({std::string(text), foreground_, background_});
}

void FakeConsole::ResetColor() {
  foreground_ = kStartForeground;
  background_ = kStartBackground;
}

std::optional<std::string> FakeConsole::ReadLine() {
  ++lines_read_;
  // Every call is counted, including calls that find the queue empty and return nullopt.
  if (input_.empty()) return std::nullopt;
  std::string line = std::move(input_.front());
  input_.pop_front();
  return line;
}

void FakeConsole::QueueInput(std::vector<std::string> lines) {
  for (auto& line : lines) input_.push_back(std::move(line));
}

std::vector<std::string> FakeConsole::Texts() const {
  std::vector<std::string> texts;
  for (const auto& line : lines_) texts.push_back(line.Text);
  return texts;
}

}  // namespace Quillmarsh::Testing
