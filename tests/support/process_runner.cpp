#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>
#include <system_error>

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
            const std::filesystem::path& workingDirectory, bool withoutNoColor = false) {
  std::vector<std::string> argv_storage{program.string()};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Built before fork: the child of a threaded process may only exec.
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!withoutNoColor || std::string_view(*variable).substr(0, 9) != "NO_COLOR=") {
      envp.push_back(*variable);
    }
  }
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

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Fail("waitpid");
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input, const std::filesystem::path& workingDirectory) {
  TempDir io;
  const auto inputFile = io / "stdin";
  const auto outputFile = io / "stdout";
  WriteFile(inputFile, input);

  const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) Fail("cannot open the output file");
  pid_t pid;
  try {
    pid = Start(program, args, inputFile, out, -1, workingDirectory);
  } catch (...) {
    close(out);
    throw;
  }
  close(out);
  ProcessResult result;
  result.ExitCode = Wait(pid);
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
  ProcessResult result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      result.Output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(master);
  result.ExitCode = Wait(pid);
  return result;
}

}  // namespace Quillmarsh::Testing
