#include <cstdio>
#include <filesystem>

#include "platform/append_file.h"
#include "platform/file_system.h"
#include "platform/utf8_path.h"
#include "shared/text/ascii.h"
#include "shared/text/utf8.h"
#include "shared/text/white_space.h"
#include "updater/program.h"

using Quillmarsh::Platform::LocalDateTime;

namespace {

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string FourDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04d", value);
  return text;
}

std::string FormatFileStamp(const LocalDateTime& t) {
  return FourDigits(t.Year) + "-" + TwoDigits(t.Month) + "-" + TwoDigits(t.Day) + "_" +
         TwoDigits(t.Hour) + "-" + TwoDigits(t.Minute) + "-" + TwoDigits(t.Second);
}

// One open, one write, one close per line, so another run appending to the
// same file interleaves whole lines. Any failure loses the line silently.
void AppendLogLine(const std::string& path, const std::string& line) noexcept {
  try {
    Quillmarsh::Platform::AppendToFile(Quillmarsh::Platform::PathFromUtf8(path), line);
  } catch (...) {
  }
}

}  // namespace

std::string Program::FormatTimestamp(const LocalDateTime& t) {
  const std::string& colon = Culture->TimeSeparator;
  return FourDigits(t.Year) + "-" + TwoDigits(t.Month) + "-" + TwoDigits(t.Day) + " " +
         TwoDigits(t.Hour) + colon + TwoDigits(t.Minute) + colon + TwoDigits(t.Second);
}

void Program::InitializeLogging() {
  const std::filesystem::path logs = Quillmarsh::Platform::PathFromUtf8(InstallDir) / "Logs";
  Quillmarsh::Platform::CreateFolders(logs);
  LogFile = Quillmarsh::Platform::Utf8FromPath(
      logs / ("updater_" + FormatFileStamp(Clock->Now()) + ".log"));
}

void Program::LogMessage(std::string_view rawMessage, ConsoleColor color, ConsoleColor bgcolor) {
  const std::string stamp = FormatTimestamp(Clock->Now());
  // Console and log file are UTF-8; text from outside (a server's reason
  // phrase, a JSON reader's excerpt, an OS message, an entry name) may not be.
  const std::string message = Quillmarsh::Shared::Text::ToValidUtf8(rawMessage);

  Console->ResetColor();
  Console->Write("[" + stamp + "] ");
  Console->SetForegroundColor(color);
  Console->SetBackgroundColor(bgcolor);
  Console->WriteLine(message);

  if (!LogFile.empty()) {
    std::string line;
    line.reserve(stamp.size() + message.size() + 10);
    line.append("[").append(stamp).append("] $\" ").append(message).append("\"\r\n");
    AppendLogLine(LogFile, line);
  }

  Console->SetForegroundColor(ConsoleColor::White);
  Console->SetBackgroundColor(ConsoleColor::Black);
}

bool Program::AskYesNo(std::string_view prompt) {
  for (;;) {
    LogMessage(prompt, ConsoleColor::DarkYellow, ConsoleColor::Black);
    const std::optional<std::string> line = Console->ReadLine();
    // A closed input can never answer; asking again would loop for ever.
    if (!line) return false;
    const std::string answer =
        Quillmarsh::Shared::Text::ToAsciiLower(Quillmarsh::Shared::Text::TrimWhiteSpace(*line));
    if (answer == "y") return true;
    if (answer == "n") return false;
    LogMessage("Please input y or n.", ConsoleColor::Yellow, ConsoleColor::Black);
  }
}
