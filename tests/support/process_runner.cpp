/*
 * Runs test programs as child processes with fork and execve, feeding them a file as standard
 * input and capturing what they print through a temporary file, a pipe or a pseudo-terminal. Start
 * builds argv and the environment and wires the descriptors in the child. Wait polls waitpid
 * against a deadline, and KillForTime kills the child and throws once the deadline passes. Each
 * caller closes its own copy of the child's writing descriptors right after Start, so an end of
 * output can be seen. TerminalProcess holds the terminal master and the child's pid until Finish
 * or its destructor reaps the child.
 */
#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace Quillmarsh::Testing {

namespace {

// Wraps the current errno, so it must be called right after the failing call, before anything else
// can change errno.
[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

/// Starts program with the input file as standard input, outputFd as standard
/// output (none when it is negative) and errorFd as standard error; the child
/// closes closeFd first when it is set. NO_COLOR is left out of the child's environment when
/// withoutNoColor is set; changes set or remove further variables.
pid_t Start(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::filesystem::path& inputFile, int outputFd, int errorFd, int closeFd,
            const std::filesystem::path& workingDirectory, bool withoutNoColor = false,
            const EnvironmentChanges& changes = {}) {
  // argv[0] is the program path, and execve gets that same path, so no PATH search takes place.
  std::vector<std::string> argv_storage{program.string()};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Built before fork: the child of a threaded process may only exec.
  std::vector<char*> envp;
  // A parent variable is dropped when changes names it (to replace or to remove it), or when it is
  // NO_COLOR and withoutNoColor is set. Example: changes {"HOME": "x", "LANG": nullopt} drops both
  // originals and then adds HOME=x.
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    // The name is everything before the first '='; an entry with no '=' is matched whole, because
    // find gives npos.
    if (changes.contains(std::string(entry.substr(0, entry.find('='))))) continue;
    // The comparison covers exactly "NO_COLOR=", so a variable such as NO_COLORS is kept.
    if (!withoutNoColor || entry.substr(0, 9) != "NO_COLOR=") {
      envp.push_back(*variable);
    }
  }
  std::vector<std::string> added;
  for (const auto& [name, value] : changes) {
    // A name mapped to nullopt only removes. The strings in added own the characters that envp
    // points to, so they must stay alive until execve.
    if (value) added.push_back(name + "=" + *value);
  }
  for (auto& entry : added) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    // closeFd is the parent's reading side (a pipe reader or the terminal master); the child drops
    // it, so it keeps only the writing side it was given.
    if (closeFd >= 0) close(closeFd);
    // Each program meets the signals as a shell would give them, whatever
    // this test process ignores.
    signal(SIGPIPE, SIG_DFL);
    // Any setup failure ends the child with 127, the code shells use for a command that could not
    // be run, and the parent reads it as an ordinary exit code.
    const int in = open(inputFile.c_str(), O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || (outputFd >= 0 && dup2(outputFd, 1) < 0) ||
        dup2(errorFd, 2) < 0 || chdir(workingDirectory.c_str()) != 0) {
      _exit(127);
    }
    // dup2 has already put a copy on descriptor 0, so the original is closed unless open happened
    // to return 0, 1 or 2.
    if (in > 2) close(in);
    // With no output descriptor, 1 is closed so that the program starts without one.
    if (outputFd < 0) close(1);
    // execve returns only on failure; _exit then leaves without running handlers or flushing stdio
    // buffers copied from the parent.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

using Deadline = std::chrono::steady_clock::time_point;

Deadline DeadlineAfter(std::chrono::milliseconds limit) {
  return std::chrono::steady_clock::now() + limit;
}

[[noreturn]] void KillForTime(pid_t pid, const std::filesystem::path& program,
                              std::chrono::milliseconds limit) {
  // SIGKILL cannot be caught, so the blocking waitpid ends, and reaping here keeps the child from
  // staying a zombie.
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  throw std::runtime_error(program.string() + " did not end within " +
                           std::to_string(limit.count()) + " ms and was killed");
}

/// The child's exit code, or 128 plus the signal that ended it.
int Wait(pid_t pid, const std::filesystem::path& program, std::chrono::milliseconds limit,
         Deadline deadline) {
  int status = 0;
  for (;;) {
    // WNOHANG lets the loop check the deadline between 5 ms sleeps instead of blocking inside
    // waitpid.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) Fail("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) KillForTime(pid, program, limit);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Example: a program ended by SIGKILL (signal 9) reports 137, as a shell would.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input, const std::filesystem::path& workingDirectory,
                         const ProcessOptions& options) {
  // io lasts until the call returns; the output file is read into memory before then.
  TempDir io;
  const auto inputFile = io / "stdin";
  const auto outputFile = io / "stdout";
  WriteFile(inputFile, input);

  // Standard output and standard error share this one descriptor, so their text is interleaved in
  // the order the child wrote it. The child gets its copy through dup2, which clears O_CLOEXEC on
  // the copy.
  const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) Fail("cannot open the output file");
  pid_t pid;
  try {
    pid =
        Start(program, args, inputFile, out, out, -1, workingDirectory, false, options.Environment);
  } catch (...) {
    close(out);
    throw;
  }
  // Only the child's copy stays open, and Wait then bounds the run by options.TimeLimit.
  close(out);
  ProcessResult result;
  result.ExitCode = Wait(pid, program, options.TimeLimit, DeadlineAfter(options.TimeLimit));
  result.Output = ReadFile(outputFile);
  return result;
}

ProcessResult RunProcessOnTerminal(const std::filesystem::path& program,
                                   const std::vector<std::string>& args, const std::string& input,
                                   const std::filesystem::path& workingDirectory) {
  return TerminalProcess(program, args, input, workingDirectory).Finish();
}

ProcessResult RunProcessWithClosedOutput(const std::filesystem::path& program,
                                         const std::vector<std::string>& args,
                                         const std::string& input,
                                         const std::filesystem::path& workingDirectory) {
  TempDir io;
  const auto inputFile = io / "stdin";
  const auto errorFile = io / "stderr";
  WriteFile(inputFile, input);

  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) Fail("cannot create a pipe");
  // The reading end is closed before Start, so the child's first write to standard output raises
  // SIGPIPE (set back to its default in Start), or fails with EPIPE if the program ignores that
  // signal.
  close(output[0]);
  const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (error < 0) {
    close(output[1]);
    Fail("cannot open the error file");
  }
  pid_t pid;
  try {
    pid = Start(program, args, inputFile, output[1], error, -1, workingDirectory);
  } catch (...) {
    close(output[1]);
    close(error);
    throw;
  }
  close(output[1]);
  close(error);
  ProcessResult result;
  result.ExitCode = Wait(pid, program, kProcessTimeLimit, DeadlineAfter(kProcessTimeLimit));
  result.Output = ReadFile(errorFile);
  return result;
}

ProcessResult RunProcessClosingOutputAt(const std::filesystem::path& program,
                                        const std::vector<std::string>& args,
                                        const std::string& input,
                                        const std::filesystem::path& workingDirectory,
                                        std::string_view stopText) {
  TempDir io;
  const auto inputFile = io / "stdin";
  const auto errorFile = io / "stderr";
  WriteFile(inputFile, input);

  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) Fail("cannot create a pipe");
  const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (error < 0) {
    close(output[0]);
    close(output[1]);
    Fail("cannot open the error file");
  }
  pid_t pid;
  try {
    // output[0] is passed as closeFd, so only the parent holds the reading end.
    pid = Start(program, args, inputFile, output[1], error, output[0], workingDirectory);
  } catch (...) {
    close(output[0]);
    close(output[1]);
    close(error);
    throw;
  }
  // With the parent's writing end closed, read returns end of file once the child closes its
  // output or exits.
  close(output[1]);
  close(error);

  // One deadline covers both the reading loop and the Wait below.
  const Deadline deadline = DeadlineAfter(kProcessTimeLimit);
  std::string read;
  while (read.find(stopText) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{output[0], POLLIN, 0};
    // When no time is left, poll is skipped and the result counts as a timeout.
    const int polled = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;  // the wait below kills it for its time
    char buffer[4096];
    const ssize_t n = ::read(output[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Text is gathered across reads, so a stopText split over two chunks is still found.
    read.append(buffer, static_cast<std::size_t>(n));
  }
  // From this close on, the child has no reader, and its next write meets a broken pipe.
  close(output[0]);
  ProcessResult result;
  result.ExitCode = Wait(pid, program, kProcessTimeLimit, deadline);
  // The text read from the pipe comes first and standard error follows it; the two are not
  // interleaved.
  result.Output = read + ReadFile(errorFile);
  return result;
}

ProcessResult RunProcessWithoutOutput(const std::filesystem::path& program,
                                      const std::vector<std::string>& args,
                                      const std::string& input,
                                      const std::filesystem::path& workingDirectory) {
  TempDir io;
  const auto inputFile = io / "stdin";
  const auto errorFile = io / "stderr";
  WriteFile(inputFile, input);

  const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (error < 0) Fail("cannot open the error file");
  pid_t pid;
  try {
    // outputFd -1 makes Start close descriptor 1 in the child.
    pid = Start(program, args, inputFile, -1, error, -1, workingDirectory);
  } catch (...) {
    close(error);
    throw;
  }
  close(error);
  ProcessResult result;
  result.ExitCode = Wait(pid, program, kProcessTimeLimit, DeadlineAfter(kProcessTimeLimit));
  result.Output = ReadFile(errorFile);
  return result;
}

// The deadline starts at construction, so time spent in ReadUntil counts against the limit Finish
// enforces.
TerminalProcess::TerminalProcess(const std::filesystem::path& program,
                                 const std::vector<std::string>& args, const std::string& input,
                                 const std::filesystem::path& workingDirectory)
    : io_(std::make_unique<TempDir>()),
      program_(program),
      deadline_(DeadlineAfter(kProcessTimeLimit)) {
  const auto inputFile = *io_ / "stdin";
  WriteFile(inputFile, input);

  // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) Fail("posix_openpt");
  int terminal = -1;
  try {
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
      Fail("cannot unlock the pseudo-terminal");
    }
    const char* name = ptsname(master_);
    if (name == nullptr) Fail("ptsname");
    terminal = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) Fail("cannot open the pseudo-terminal");
    termios mode{};
    if (tcgetattr(terminal, &mode) != 0) Fail("tcgetattr");
    // Raw mode turns off echo and line-end translation, so the output holds the bytes exactly as
    // the program wrote them.
    cfmakeraw(&mode);
    if (tcsetattr(terminal, TCSANOW, &mode) != 0) Fail("tcsetattr");
    // The terminal becomes standard output and standard error while standard input stays the file;
    // master_ is closed in the child, and NO_COLOR is left out.
    pid_ = Start(program, args, inputFile, terminal, terminal, master_, workingDirectory, true);
  } catch (...) {
    if (terminal >= 0) close(terminal);
    close(master_);
    throw;
  }
  // If the parent kept this descriptor, it would be one more holder of the terminal, and reads on
  // master_ would never report its end.
  close(terminal);
}

// pid_ is -1 after Finish or after a timeout kill, so a child that was already reaped is not
// killed again.
TerminalProcess::~TerminalProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) close(master_);
}

bool TerminalProcess::ReadSome() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    // The end is EIO once every holder of the terminal has closed it.
    if (n == 0 || errno != EINTR) {
      // Any other error is also taken as the end, so every loop on ended_ stops.
      ended_ = true;
      return false;
    }
  }
}

bool TerminalProcess::ReadUntil(std::string_view text, std::chrono::milliseconds patience) {
  // patience bounds each wait for new bytes, not the whole call, so a slow but steady stream keeps
  // it reading past patience.
  while (output_.find(text) == std::string::npos) {
    if (ended_) return false;
    pollfd ready{master_, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(patience.count()));
    if (polled == 0) return false;
    if (polled < 0) {
      if (errno != EINTR) Fail("poll");
      continue;
    }
    // The result is not needed here, because ended_ is checked at the top of the loop.
    ReadSome();
  }
  return true;
}

ProcessResult TerminalProcess::Finish() {
  // Read while it runs, or a full terminal buffer would block the child.
  while (!ended_) {
    pollfd ready{master_, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    const int polled = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      // pid_ is cleared before KillForTime reaps the child and throws, so the destructor does not
      // kill it a second time.
      const pid_t pid = std::exchange(pid_, -1);
      KillForTime(pid, program_, kProcessTimeLimit);
    }
    ReadSome();
  }
  ProcessResult result;
  result.Output = output_;
  // The terminal has already ended, but Wait still holds the child to the same deadline.
  result.ExitCode = Wait(pid_, program_, kProcessTimeLimit, deadline_);
  pid_ = -1;
  return result;
}

}  // namespace Quillmarsh::Testing
