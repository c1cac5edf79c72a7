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

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace Quillmarsh::Testing {

namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

/// Starts program with the input file as standard input and outputFd as
/// standard output and error; the child closes closeFd first when it is set.
/// NO_COLOR is left out of the child's environment when withoutNoColor is set.
pid_t Start(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::filesystem::path& inputFile, int outputFd, int closeFd,
            const std::filesystem::path& workingDirectory, bool withoutNoColor = false,
            const EnvironmentChanges& changes = {}) {
  std::vector<std::string> argv_storage{program.string()};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Built before fork: the child of a threaded process may only exec.
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    if (changes.contains(std::string(entry.substr(0, entry.find('='))))) continue;
    if (!withoutNoColor || entry.substr(0, 9) != "NO_COLOR=") {
      envp.push_back(*variable);
    }
  }
  std::vector<std::string> added;
  for (const auto& [name, value] : changes) {
    if (value) added.push_back(name + "=" + *value);
  }
  for (auto& entry : added) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    if (closeFd >= 0) close(closeFd);
    const int in = open(inputFile.c_str(), O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(outputFd, 1) < 0 || dup2(outputFd, 2) < 0 ||
        chdir(workingDirectory.c_str()) != 0) {
      _exit(127);
    }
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
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) Fail("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) KillForTime(pid, program, limit);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input, const std::filesystem::path& workingDirectory,
                         const ProcessOptions& options) {
  TempDir io;
  const auto inputFile = io / "stdin";
  const auto outputFile = io / "stdout";
  WriteFile(inputFile, input);

  const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) Fail("cannot open the output file");
  pid_t pid;
  try {
    pid = Start(program, args, inputFile, out, -1, workingDirectory, false, options.Environment);
  } catch (...) {
    close(out);
    throw;
  }
  close(out);
  ProcessResult result;
  result.ExitCode = Wait(pid, program, options.TimeLimit, DeadlineAfter(options.TimeLimit));
  result.Output = ReadFile(outputFile);
  return result;
}

ProcessResult RunProcessOnTerminal(const std::filesystem::path& program,
                                   const std::vector<std::string>& args, const std::string& input,
                                   const std::filesystem::path& workingDirectory) {
  TempDir io;
  const auto inputFile = io / "stdin";
  WriteFile(inputFile, input);

  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) Fail("posix_openpt");
  int terminal = -1;
  pid_t pid = -1;
  try {
    if (grantpt(master) != 0 || unlockpt(master) != 0) Fail("cannot unlock the pseudo-terminal");
    const char* name = ptsname(master);
    if (name == nullptr) Fail("ptsname");
    terminal = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) Fail("cannot open the pseudo-terminal");
    termios mode{};
    if (tcgetattr(terminal, &mode) != 0) Fail("tcgetattr");
    cfmakeraw(&mode);
    if (tcsetattr(terminal, TCSANOW, &mode) != 0) Fail("tcsetattr");
    pid = Start(program, args, inputFile, terminal, master, workingDirectory, true);
  } catch (...) {
    if (terminal >= 0) close(terminal);
    close(master);
    throw;
  }
  close(terminal);

  // Read while it runs, or a full terminal buffer would block the child. The
  // end is EIO once every holder of the terminal has closed it.
  const Deadline deadline = DeadlineAfter(kProcessTimeLimit);
  ProcessResult result;
  char buffer[4096];
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int polled = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      close(master);
      KillForTime(pid, program, kProcessTimeLimit);
    }
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      result.Output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(master);
  result.ExitCode = Wait(pid, program, kProcessTimeLimit, deadline);
  return result;
}

}  // namespace Quillmarsh::Testing
