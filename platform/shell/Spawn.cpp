#include "platform/shell/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/shell/Pidfd.h"

extern char** environ;

namespace plat {
namespace {

// The file actions and attributes of a clean start; released with the object.
class SpawnSetup {
 public:
  explicit SpawnSetup(const std::string& folder) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
    // What this process blocks or ignores is its own business, not the child's.
    posix_spawnattr_init(&attributes_);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

int SpawnProgram(const std::string& file, const std::vector<std::string>& arguments, const std::string& folder,
                 SpawnedProcess* out) {
  if (file.empty() || file.front() != '/' || arguments.empty() || !out) return EINVAL;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  SpawnSetup setup(folder);
  pid_t pid = -1;
  if (int error = posix_spawn(&pid, file.c_str(), setup.actions(), setup.attributes(), argv.data(), environ)) return error;
  // The child stays ours until it is reaped, so its id cannot name another process yet.
  int pidfd = pidfd_open(pid, 0);
  if (pidfd < 0) {
    int error = errno;
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error;
  }
  *out = SpawnedProcess{pid, pidfd};
  return 0;
}

}  // namespace plat
