// Writes its process id to $TRELM_FAKE_DOWNLOAD_MARK; with $TRELM_FAKE_DOWNLOAD_STAY it
// then waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main() {
  if (const char* mark = std::getenv("TRELM_FAKE_DOWNLOAD_MARK")) {
    if (FILE* f = std::fopen(mark, "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  if (std::getenv("TRELM_FAKE_DOWNLOAD_STAY"))
    for (;;) pause();
  return 0;
}
