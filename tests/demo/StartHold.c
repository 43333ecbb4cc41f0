/* A library preloaded (LD_PRELOAD) into a client under test that holds its start while the
   libraries' start-up code runs, before main: its constructor writes a byte to the FIFO
   TRELM_START_HELD names and waits for one on the FIFO TRELM_START_GO names. The programs
   the client starts get neither, nor the preload. Built without the sanitizers: it comes
   before their run-time in the list of libraries. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void HoldTheStart(void) {
  const char* heldName = getenv("TRELM_START_HELD");
  const char* goName = getenv("TRELM_START_GO");
  if (!heldName || !goName) return;
  char held[PATH_MAX], go[PATH_MAX];
  snprintf(held, sizeof held, "%s", heldName);
  snprintf(go, sizeof go, "%s", goName);
  unsetenv("TRELM_START_HELD");
  unsetenv("TRELM_START_GO");
  unsetenv("LD_PRELOAD");
  /* The way back is open before the test hears of the hold, so its write finds a reader. */
  int in = open(go, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int out = open(held, O_WRONLY | O_CLOEXEC);
  if (in < 0 || out < 0 || write(out, "h", 1) != 1) _exit(97);
  close(out);
  struct pollfd wait = {in, POLLIN, 0};
  char byte;
  for (;;) {
    if (poll(&wait, 1, -1) < 0 && errno != EINTR) _exit(97);
    if (read(in, &byte, 1) == 1) break;
  }
  close(in);
}
