// Races and a misuse of our own through the libraries scripts/tsan suppresses reports in.
// Two races, each through one font library: a thread rewrites a text while another hands
// it to cairo (cairo_text_extents) or to fontconfig (FcNameParse), with nothing ordering
// the two. The libraries read the text through the C library's calls, which
// ThreadSanitizer intercepts; a suppression that matches any report with a frame in those
// libraries hides both. And, for each libX11 call whose release of the display's lock is
// suppressed, a display lost under that call runs our I/O error handler, which releases a
// mutex of ours it does not hold, as a mistake in the presenter's handler (DisplayLost)
// would: a suppression that matches libX11, or the handler's frames, hides it.
// scripts/tsan runs this with its suppressions and fails unless all are reported.
#include <X11/Xlib.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kRounds = 200;

char g_cairoText[32] = "hand over to cairo";
char g_fontText[32] = "Sans-12:bold";
std::atomic<int> g_rounds{0};  // relaxed: orders nothing between the threads

void Rewrite(char* text, const char* from, const char* to) {
  for (int round = 0; round < kRounds; ++round) {
    const char* source = round % 2 ? from : to;
    for (int i = 0; source[i]; ++i) text[i] = source[i];
    g_rounds.fetch_add(1, std::memory_order_relaxed);
  }
}

__attribute__((noinline)) void ReadThroughCairo(cairo_t* context) {
  cairo_text_extents_t extents;
  for (int round = 0; round < kRounds; ++round) cairo_text_extents(context, g_cairoText, &extents);
}

__attribute__((noinline)) void ReadThroughFontconfig() {
  for (int round = 0; round < kRounds; ++round) FcPatternDestroy(FcNameParse(reinterpret_cast<const FcChar8*>(g_fontText)));
}

// One mutex of ours per libX11 call the display is lost under, named after it.
std::mutex g_lostInXFlush, g_lostInXEventsQueued, g_lostInXPending;

struct LostUnder {
  const char* call;
  std::mutex* ours;
  void (*run)(Display*);
};

const LostUnder kLostUnder[] = {
    {"XFlush", &g_lostInXFlush, [](Display* d) {
       XNoOp(d);
       XFlush(d);
     }},
    {"XEventsQueued", &g_lostInXEventsQueued, [](Display* d) { XEventsQueued(d, QueuedAfterFlush); }},
    {"XPending", &g_lostInXPending, [](Display* d) { XPending(d); }},
};

// Returns, as the presenter's handler does, and leaves Xlib.
void ReleaseUnheld(Display*, void* ours) { static_cast<std::mutex*>(ours)->unlock(); }

// An X server of its own, killed once a connection per call is open; each call then finds
// its display gone. False when there is no X server to start.
bool LoseDisplays() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string fd = std::to_string(fds[1]);
  const char* args[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", nullptr};
  pid_t server = 0;
  const bool started = posix_spawnp(&server, "Xvfb", nullptr, nullptr, const_cast<char**>(args), environ) == 0;
  close(fds[1]);
  std::string number;
  char c;
  while (started && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return false;
  // As the presenter: a write to the display that went fails instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  XInitThreads();
  XSetIOErrorHandler([](Display*) { return 0; });
  std::vector<Display*> displays;
  for (const LostUnder& lost : kLostUnder) {
    Display* d = XOpenDisplay((":" + number).c_str());
    if (!d) break;
    XSetIOErrorExitHandler(d, ReleaseUnheld, lost.ours);
    displays.push_back(d);
  }
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  if (displays.size() != std::size(kLostUnder)) return false;
  for (std::size_t i = 0; i < displays.size(); ++i) kLostUnder[i].run(displays[i]);
  return true;
}

}  // namespace

int main() {
  // The libraries set up before the threads start, so nothing of theirs is shared unordered.
  FcInit();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 16);
  cairo_t* context = cairo_create(surface);
  cairo_text_extents_t extents;
  cairo_text_extents(context, "warm", &extents);
  FcPatternDestroy(FcNameParse(reinterpret_cast<const FcChar8*>("Sans")));

  std::thread cairoWriter(Rewrite, g_cairoText, "hand over to cairo", "HAND OVER TO CAIRO");
  std::thread cairoReader(ReadThroughCairo, context);
  std::thread fontWriter(Rewrite, g_fontText, "Sans-12:bold", "Mono-10:thin");
  std::thread fontReader(ReadThroughFontconfig);
  cairoWriter.join();
  cairoReader.join();
  fontWriter.join();
  fontReader.join();

  cairo_destroy(context);
  cairo_surface_destroy(surface);
  std::printf("rewritten %d times\n", g_rounds.load());
  if (!LoseDisplays()) {
    std::printf("no X server (Xvfb) to lose\n");
    return 1;
  }
  return 0;
}
