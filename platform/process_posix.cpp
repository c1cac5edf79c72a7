#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "platform/posix_io.h"
#include "platform/process.h"

extern char** environ;

namespace Quillmarsh::Platform {

namespace {

void Check(int error) {
  if (error != 0) Posix::ThrowSystemError(error, "cannot prepare process start");
}

class SpawnFileActions {
 public:
  SpawnFileActions() { Check(posix_spawn_file_actions_init(&actions_)); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;

  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { Check(posix_spawnattr_init(&attributes_)); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace

void StartProcess(const std::filesystem::path& program,
                  const std::filesystem::path& workingDirectory) {
  // The child changes folder before it executes, so a relative program path
  // must be fixed against our own folder first, as the caller meant it.
  const std::filesystem::path executable = std::filesystem::absolute(program);

  SpawnFileActions actions;
  Check(posix_spawn_file_actions_addchdir_np(actions.get(), workingDirectory.c_str()));
  // The game gets the standard streams and nothing else of ours: not the HTTP
  // client's sockets (one still connected to the update server), nor
  // whatever else a library opened without close-on-exec.
  Check(posix_spawn_file_actions_addclosefrom_np(actions.get(), 3));

  // Ignored signals stay ignored across exec; the game gets SIGPIPE back as
  // the default that programs expect.
  SpawnAttributes attributes;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  Check(posix_spawnattr_setsigdefault(attributes.get(), &defaults));
  Check(posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF));

  std::string argument0 = executable.string();
  char* argv[] = {argument0.data(), nullptr};
  pid_t pid = 0;
  // glibc reports a failed chdir or exec of the child here, as its errno.
  if (const int error =
          posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), argv, environ);
      error != 0) {
    Posix::ThrowSystemError(error, "cannot start " + Posix::Quoted(executable) + " in " +
                                       Posix::Quoted(workingDirectory));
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
