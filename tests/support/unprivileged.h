#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Quillmarsh::Testing {

/// Runs check in a child process as the user nobody (root passes every
/// permission test) and gives its exit code, or -1 when the drop is not
/// possible. An unprivileged test run stays itself. The child shares the
/// test's memory as it was at the fork and must not touch running threads.
template <typename Check>
int RunAsNobody(Check check) {
  constexpr uid_t kNobody = 65534;
  constexpr int kNoDrop = 99;
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(kNoDrop);
    }
    _exit(check());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == kNoDrop) {
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace Quillmarsh::Testing
