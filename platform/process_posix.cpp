#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "platform/process.h"

extern char** environ;

namespace Quillmarsh::Platform {

namespace {

class SpawnFileActions {
 public:
  SpawnFileActions() {
    if (const int error = posix_spawn_file_actions_init(&actions_); error != 0) {
      throw std::system_error(error, std::generic_category(), "cannot prepare process start");
    }
  }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;

  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

void StartProcess(const std::filesystem::path& program,
                  const std::filesystem::path& workingDirectory) {
  // The child changes folder before it executes, so a relative program path
  // must be fixed against our own folder first, as the caller meant it.
  const std::filesystem::path executable = std::filesystem::absolute(program);

  SpawnFileActions actions;
  if (const int error =
          posix_spawn_file_actions_addchdir_np(actions.get(), workingDirectory.c_str());
      error != 0) {
    throw std::system_error(error, std::generic_category(), "cannot prepare process start");
  }

  std::string argument0 = executable.string();
  char* argv[] = {argument0.data(), nullptr};
  pid_t pid = 0;
  // glibc reports a failed chdir or exec of the child here, as its errno.
  if (const int error =
          posix_spawn(&pid, executable.c_str(), actions.get(), nullptr, argv, environ);
      error != 0) {
    throw std::system_error(
        error, std::generic_category(),
        "cannot start '" + executable.string() + "' in '" + workingDirectory.string() + "'");
  }

  // Nobody waits for the child, but it must not stay a zombie while we live.
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // The child runs all the same; without a reaper it stays a zombie only
    // until this process ends, which is no reason to report a failed start.
  }
}

}  // namespace Quillmarsh::Platform
