// Started by the process tests. With TRELM_PROBE_REPORT set it first writes, to that
// file, what it was started with: its arguments, its current folder and every open
// descriptor with what it refers to. Then by its first argument: "exit <code>" ends
// with that code, "stay" runs until killed, anything else ends with 0.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void WriteReport(const char* path, int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) text += std::string("arg:") + argv[i] + "\n";
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) text += std::string("cwd:") + cwd + "\n";
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(fds)) {
      if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(fds)) continue;
      char target[4096];
      std::string link = std::string("/proc/self/fd/") + entry->d_name;
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      target[n > 0 ? n : 0] = '\0';
      text += std::string("fd:") + entry->d_name + ":" + target + "\n";
    }
    closedir(fds);
  }
  // Written aside and renamed, so a reader never sees half of it.
  std::string temporary = std::string(path) + ".tmp";
  if (FILE* out = std::fopen(temporary.c_str(), "w")) {
    std::fputs(text.c_str(), out);
    std::fclose(out);
    std::rename(temporary.c_str(), path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* report = std::getenv("TRELM_PROBE_REPORT")) WriteReport(report, argc, argv);
  if (argc > 2 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
  if (argc > 1 && std::strcmp(argv[1], "stay") == 0)
    for (;;) pause();
  return 0;
}
