/*
 * Checks the updater's command-line parsing, its start-up defaults and its exit prompt, all of
 * which work on Program's static fields and console. ParseArguments fills ManifestUrl and
 * InstallDir from a list of strings. ApplyDefaults then replaces only the blank values. Each test
 * holds a ProgramScope for the length of its checks and reads what Program showed through
 * scope.console().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/executable_path.h"
#include "platform/utf8_path.h"
#include "tests/support/program_scope.h"
#include "updater/program.h"

namespace Quillmarsh::Testing {
namespace {

// One command line and the two values ParseArguments must leave behind. The first case shows that
// a line without an option yields an empty string for it.
struct ArgumentsCase {
  std::vector<std::string> args;
  std::string manifestUrl;
  std::string installDir;
};

// ctest names each case by its command line.
void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

// gtest builds a new fixture for each parameter, so every command line is parsed under its own
// ProgramScope.
class ParseArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {
 protected:
  ProgramScope scope;
};

// The values are compared exactly, so the " c " case proves that values are stored untrimmed.
TEST_P(ParseArgumentsTest, StoresRecognisedValuesExactly) {
  Program::ParseArguments(GetParam().args);
  EXPECT_EQ(Program::ManifestUrl, GetParam().manifestUrl);
  EXPECT_EQ(Program::InstallDir, GetParam().installDir);
}

// Trace of the fifth case: "--manifest-url" takes "--install-dir" as its value, and the walk goes
// on at "x". "x" is a stray argument, so InstallDir stays empty.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParseArgumentsTest,
    ::testing::Values(
        ArgumentsCase{{}, "", ""},
        ArgumentsCase{{"--manifest-url", "http://h/m.json", "--install-dir", "game/"},
                      "http://h/m.json",
                      "game/"},
        // An option standing last is ignored.
        ArgumentsCase{{"--install-dir"}, "", ""},
        ArgumentsCase{{"--manifest-url", "u", "--install-dir"}, "u", ""},
        // An option's value is taken whatever it is, and not examined again.
        ArgumentsCase{{"--manifest-url", "--install-dir", "x"}, "--install-dir", ""},
        // Other spellings are not options; the argument after them is looked at anew.
        ArgumentsCase{{"--Install-Dir", "a", "--install-dir=b", "--install-dir", " c "}, "", " c "},
        // The later occurrence wins.
        ArgumentsCase{{"--install-dir", "one", "--install-dir", "two"}, "", "two"},
        ArgumentsCase{{"stray", "--manifest-url", "m"}, "m", ""}));

// Values made only of whitespace count as blank, including a non-ASCII one. Blank values are
// replaced by the stable manifest address and by the folder of the running executable, written
// without a trailing separator. A second call with non-blank values, even relative ones, must
// change neither.
TEST(ApplyDefaultsTest, BlankValuesTakeTheDefaultsAndGivenValuesStayAsTheyAre) {
  ProgramScope scope;
  Program::ManifestUrl = " \t";
  Program::InstallDir = "\xE3\x80\x80";  // an ideographic space is blank too
  Program::ApplyDefaults();

  EXPECT_EQ(Program::ManifestUrl, "https://updates.quillmarsh.example/manifests/stable.json");
  const auto exe = Quillmarsh::Platform::ExecutablePath();
  EXPECT_EQ(Program::InstallDir, Quillmarsh::Platform::Utf8FromPath(exe.parent_path()));
  EXPECT_NE(Program::InstallDir.back(), '/');
  EXPECT_NE(Program::InstallDir.back(), '\\');

  Program::ManifestUrl = "relative/url";
  Program::InstallDir = "relative/dir/";
  Program::ApplyDefaults();
  EXPECT_EQ(Program::ManifestUrl, "relative/url");
  EXPECT_EQ(Program::InstallDir, "relative/dir/");
}

// Exit must read exactly one key. Afterwards the colours must equal the ones the console started
// with, not just any default.
TEST(ExitTest, PromptsInRedWaitsForAKeyAndRestoresTheStartColours) {
  ProgramScope scope;
  Program::Exit();
  EXPECT_EQ(scope.console().Texts(), std::vector<std::string>{"Press any key to exit..."});
  EXPECT_EQ(scope.console().Lines()[0].Color, ConsoleColor::Red);
  EXPECT_EQ(scope.console().KeysRead(), 1);
  EXPECT_EQ(scope.console().Foreground(), FakeConsole::kStartForeground);
  EXPECT_EQ(scope.console().Background(), FakeConsole::kStartBackground);
}

}  // namespace
}  // namespace Quillmarsh::Testing
