#pragma once
// Starting a program the Linux way behind every process start of the platform: by
// absolute path with posix_spawn (never a shell), standard streams on /dev/null, no
// descriptor inherited beyond those three, default signal handling and an empty
// signal mask, and a pidfd to follow the process by.
#include <sys/types.h>

#include <string>
#include <vector>

namespace plat {

struct SpawnedProcess {
  pid_t pid = -1;
  int pidfd = -1;  // close-on-exec; the caller owns it and must reap the child
};

// `arguments` is the whole argv (argv[0] included); `folder`, when not empty, is the
// child's current folder. 0 with `out` filled, or the errno of the failed start (the
// program missing, not executable, not a program...).
int SpawnProgram(const std::string& file, const std::vector<std::string>& arguments, const std::string& folder,
                 SpawnedProcess* out);

}  // namespace plat
