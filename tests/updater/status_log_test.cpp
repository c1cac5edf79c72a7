/*
 * Tests how Program reports progress. LogMessage prints a stamped line to the console in the given
 * colours. Once InitializeLogging has named a file in the Logs folder under InstallDir, LogMessage
 * also appends a quoted, stamped, CRLF-ended line to that file. Order matters: lines logged before
 * InitializeLogging reach only the console, and naming the file does not create it. Ill-formed
 * UTF-8 is replaced in both outputs, and a failed file write leaves the console output unchanged.
 * AskYesNo builds its prompts on the same console output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/program_scope.h"
#include "tests/support/temp_dir.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own ProgramScope, whose console the checks read, and a TempDir that serves as
// the installation folder.
class StatusLogTest : public ::testing::Test {
 protected:
  ProgramScope scope;
  TempDir dir;
};

// The line is shown in the colours passed in, but the console is left white on black afterwards
// whatever those colours were. The console text is the stamp, a space, the message and a newline.
TEST_F(StatusLogTest, ConsoleShowsStampThenMessageAndIsLeftWhiteOnBlack) {
  Program::LogMessage("Starting download...", ConsoleColor::Green, ConsoleColor::Black);

  EXPECT_EQ(scope.console().Output(), "[2026-03-07 09:05:02] Starting download...\n");
  ASSERT_EQ(scope.console().Lines().size(), 1u);
  EXPECT_EQ(scope.console().Lines()[0],
            (ShownLine{"Starting download...", ConsoleColor::Green, ConsoleColor::Black}));
  EXPECT_EQ(scope.console().Foreground(), ConsoleColor::White);
  EXPECT_EQ(scope.console().Background(), ConsoleColor::Black);
}

// Only the time uses the culture's separator; the date keeps its hyphens. Fields are zero-padded,
// so second 8 prints as 08.
TEST_F(StatusLogTest, StampUsesTheCultureTimeSeparator) {
  Program::Culture->TimeSeparator = ".";
  EXPECT_EQ(Program::FormatTimestamp({2031, 12, 31, 23, 59, 8}), "2031-12-31 23.59.08");
}

// The file name takes its date and time from the same stamp, with hyphens throughout, so it does
// not depend on the culture. The "banner" line, logged before the name existed, is absent from the
// file. An empty message still writes a line. An embedded newline is written as it stands, inside
// the quotes.
TEST_F(StatusLogTest, LinesBeforeTheLogFileIsNamedReachTheConsoleOnly) {
  Program::InstallDir = dir.path().string();
  Program::LogMessage("banner", ConsoleColor::Blue, ConsoleColor::Black);
  Program::InitializeLogging();

  const fs::path expected = dir / "Logs" / "updater_2026-03-07_09-05-02.log";
  EXPECT_EQ(Program::LogFile, expected.string());
  EXPECT_TRUE(fs::is_directory(dir / "Logs"));
  EXPECT_FALSE(fs::exists(expected)) << "naming the file writes nothing yet";

  Program::LogMessage("first", ConsoleColor::Cyan, ConsoleColor::Black);
  Program::LogMessage("", ConsoleColor::White, ConsoleColor::Black);
  Program::LogMessage("two\nlines", ConsoleColor::White, ConsoleColor::Black);
  EXPECT_EQ(ReadFile(expected),
            "[2026-03-07 09:05:02] $\" first\"\r\n"
            "[2026-03-07 09:05:02] $\" \"\r\n"
            "[2026-03-07 09:05:02] $\" two\nlines\"\r\n");
}

// Each ill-formed sequence becomes U+FFFD in UTF-8. The lone lead byte gives one, the Latin-1 byte
// gives one, and the three bytes of the encoded surrogate give three. The valid two-byte sequences
// after them pass through unchanged.
TEST_F(StatusLogTest, IllFormedTextIsShownAndWrittenAsReplacementCharacters) {
  Program::InstallDir = dir.path().string();
  Program::InitializeLogging();
  // A JSON reader's excerpt ending inside a no-break space, a reason phrase
  // in Latin-1, an encoded surrogate.
  Program::LogMessage("last read: '\xC2'", ConsoleColor::Red, ConsoleColor::Black);
  Program::LogMessage("Not Found: caf\xE9", ConsoleColor::Red, ConsoleColor::Black);
  Program::LogMessage("\xED\xA0\x80 \xC3\xA9t\xC3\xA9", ConsoleColor::White, ConsoleColor::Black);

  const std::vector<std::string> shown = {"last read: '\xEF\xBF\xBD'", "Not Found: caf\xEF\xBF\xBD",
                                          "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xC3\xA9t\xC3\xA9"};
  EXPECT_EQ(scope.console().Texts(), shown);
  EXPECT_EQ(ReadFile(Program::LogFile),
            "[2026-03-07 09:05:02] $\" " + shown[0] + "\"\r\n[2026-03-07 09:05:02] $\" " +
                shown[1] + "\"\r\n[2026-03-07 09:05:02] $\" " + shown[2] + "\"\r\n");
}

// A second InitializeLogging in the same second gives the same name. Writes append rather than
// truncate, so both runs' lines stay in one file.
TEST_F(StatusLogTest, SecondRunInTheSameSecondAppendsToTheSameFile) {
  Program::InstallDir = dir.path().string();
  Program::InitializeLogging();
  Program::LogMessage("run one", ConsoleColor::White, ConsoleColor::Black);
  const std::string first = Program::LogFile;
  Program::InitializeLogging();
  Program::LogMessage("run two", ConsoleColor::White, ConsoleColor::Black);

  EXPECT_EQ(Program::LogFile, first);
  EXPECT_EQ(ReadFile(first),
            "[2026-03-07 09:05:02] $\" run one\"\r\n[2026-03-07 09:05:02] $\" run two\"\r\n");
}

// LogFile is set directly, bypassing InitializeLogging. The directory at that path makes the file
// write fail, yet the console line and the reset to white still happen, and nothing is thrown.
TEST_F(StatusLogTest, UnwritableLogFileLeavesTheConsoleUndisturbed) {
  // A folder standing where the file must go stops even root.
  Program::LogFile = (dir / "blocked").string();
  fs::create_directory(Program::LogFile);

  Program::LogMessage("still shown", ConsoleColor::Red, ConsoleColor::Black);

  EXPECT_EQ(scope.console().Output(), "[2026-03-07 09:05:02] still shown\n");
  EXPECT_EQ(scope.console().Foreground(), ConsoleColor::White);
}

// A file named Logs blocks creating the folder. InitializeLogging must throw an error whose
// message names that path. LogFile must stay empty, so a failed start has no file named.
TEST_F(StatusLogTest, LogsFolderThatCannotBeCreatedRaisesAndLeavesNoLogFile) {
  WriteFile(dir / "Logs", "a file where the folder must go");
  Program::InstallDir = dir.path().string();

  // The file-system seam's errors are std::system_error on every system; the
  // POSIX backend's happen to be filesystem_error.
  try {
    Program::InitializeLogging();
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find((dir / "Logs").string()), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(Program::LogFile, "");
}

// The input lines fed to AskYesNo in order, and the answer it must return.
struct AskCase {
  std::vector<std::string> input;
  bool answer;
  int retries;  // "Please input y or n." lines
};

// ctest names each case by its answers, one line, every byte outside
// printable ASCII escaped.
void PrintTo(const AskCase& c, std::ostream* os) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  *os << "{";
  for (std::size_t i = 0; i < c.input.size(); ++i) {
    const std::string& line = c.input[i];
    *os << (i == 0 ? " \"" : ", \"");
    for (const char ch : line) {
      const auto byte = static_cast<unsigned char>(ch);
      // Only 0x20 to 0x7E print as they are. Tabs, carriage returns and every byte of a multibyte
      // sequence are written as \x and two upper-case hex digits, so each case name stays one
      // readable line.
      if (byte >= 0x20 && byte < 0x7F) {
        *os << ch;
      } else {
        *os << "\\x" << kHex[byte >> 4] << kHex[byte & 0xF];
      }
    }
    *os << "\"";
  }
  *os << " }";
}

// Reuses StatusLogTest's fixture, so each answer list runs with a fresh scope and temporary
// folder.
class AskYesNoTest : public StatusLogTest, public ::testing::WithParamInterface<AskCase> {};

// Answers are trimmed of whitespace, including the ideographic space, and compared without regard
// to case. Each read is preceded by the prompt in dark yellow, and each rejected answer adds a
// yellow retry line. For example, {yes, no, "", y} expects three prompt-and-retry pairs, then a
// final prompt, then true.
TEST_P(AskYesNoTest, AnswersAfterTrimmingAndAsksAgainOnAnythingElse) {
  scope.console().QueueInput(GetParam().input);

  EXPECT_EQ(Program::AskYesNo("Continue? (y/n)"), GetParam().answer);

  std::vector<ShownLine> expected;
  for (int i = 0; i < GetParam().retries; ++i) {
    expected.push_back({"Continue? (y/n)", ConsoleColor::DarkYellow});
    expected.push_back({"Please input y or n.", ConsoleColor::Yellow});
  }
  expected.push_back({"Continue? (y/n)", ConsoleColor::DarkYellow});
  EXPECT_EQ(scope.console().Lines(), expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, AskYesNoTest,
                         ::testing::Values(AskCase{{" Y "}, true, 0}, AskCase{{"N"}, false, 0},
                                           AskCase{{"\ty\r"}, true, 0},
                                           AskCase{{"\xE3\x80\x80n"}, false, 0},
                                           AskCase{{"yes", "no", "", "y"}, true, 3},
                                           // A closed input answers no without another prompt.
                                           AskCase{{}, false, 0}, AskCase{{"maybe"}, false, 1}));

}  // namespace
}  // namespace Quillmarsh::Testing
