/*
 * Tests the Windows console layer. It runs the test child program in console mode with pipes for
 * its standard streams, and sets colours on the real console. Output to a pipe must be UTF-8 with
 * CR LF line ends and no ANSI escapes. Input lines must keep their spaces, and an overlong line is
 * cut without losing the next one. The colour test reads the attributes back and skips when
 * standard output is not a console.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/console.h"
#include "platform/win32_text.h"
#include "tests/platform/windows_child.h"
#include "tests/support/file_contents.h"

namespace {

using Quillmarsh::Platform::ConsoleColor;
using Quillmarsh::Platform::MakeSystemConsole;
using Quillmarsh::Platform::Win32::ToUtf16;
using testing::HasSubstr;
using testing::Not;

// Owns one Win32 handle and closes it when destroyed or on Close; out() lets a creating call fill
// it in, and null and INVALID_HANDLE_VALUE both count as empty.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE* out() { return &handle_; }
  HANDLE get() const { return handle_; }
  void Close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

// Runs the child's console mode with pipes for its standard streams and
// returns everything it wrote.
std::string RunConsoleChild(const std::string& input) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle inRead, inWrite, outRead, outWrite;
  if (!CreatePipe(inRead.out(), inWrite.out(), &inheritable, 0) ||
      !CreatePipe(outRead.out(), outWrite.out(), &inheritable, 0)) {
    throw std::runtime_error("cannot create pipes");
  }
  // The parent's own pipe ends are not inherited, so the child holds no writer of its own input;
  // otherwise closing inWrite would never give it end of input.
  SetHandleInformation(inWrite.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead.get();
  startup.hStdOutput = outWrite.get();
  startup.hStdError = outWrite.get();
  const std::wstring program = Quillmarsh::Testing::TestChildProgram().wstring();
  std::wstring commandLine = L"\"" + program + L"\" console";
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start the test child");
  }
  CloseHandle(process.hThread);
  Handle child(process.hProcess);
  // Closing the parent's copies of the child's ends leaves the child as the only writer, so
  // ReadFile fails once the child exits and the loop ends.
  inRead.Close();
  outWrite.Close();

  DWORD written = 0;
  WriteFile(inWrite.get(), input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  // Closing the write end gives the child end of input, which it reports before "done".
  inWrite.Close();

  std::string output;
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(outRead.get(), buffer, sizeof buffer, &count, nullptr) && count > 0) {
    output.append(buffer, count);
  }
  WaitForSingleObject(child.get(), 30000);
  return output;
}

TEST(ConsoleWin32Test, ToAPipeTextIsUtf8WithoutColourCodesAndLinesAreRead) {
  const std::string output = RunConsoleChild("y\r\n  spaced answer \n");
  EXPECT_EQ(output,
            "[stamp] Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x9C\x93\r\n"
            "read: y\r\n"
            "read:   spaced answer \r\n"
            "end of input\r\n"
            "done\r\n");
  EXPECT_THAT(output, Not(HasSubstr("\x1b"))) << "no ANSI sequences on Windows";
}

TEST(ConsoleWin32Test, AnOverlongLineIsCutAndTheNextLineStillReads) {
  const std::string output = RunConsoleChild(std::string(100000, 'x') + "\nnext\n");
  // The line is cut at 64 KiB and the rest of it is dropped instead of being read as another line,
  // since "next" follows straight after.
  EXPECT_THAT(output, HasSubstr("read: " + std::string(64 * 1024, 'x') + "\r\nread: next\r\n"));
}

TEST(ConsoleWin32Test, ColoursAreConsoleAttributesAndResetRestoresTheStartOnes) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO start;
  if (!GetConsoleScreenBufferInfo(out, &start)) {
    GTEST_SKIP() << "standard output is no console here (Wine's test runs and redirected output "
                    "have none), so attributes cannot be read back";
  }
  const auto console = MakeSystemConsole();
  console->SetForegroundColor(ConsoleColor::Yellow);
  console->SetBackgroundColor(ConsoleColor::DarkRed);
  CONSOLE_SCREEN_BUFFER_INFO now;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &now));
  // The mask keeps only the low byte, which holds the foreground and background colour bits.
  EXPECT_EQ(now.wAttributes & 0xFF, 0x4E);
  console->ResetColor();
  ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &now));
  EXPECT_EQ(now.wAttributes, start.wAttributes);
}

}  // namespace
