// Two races of our own, each through one font library: a thread rewrites a text while
// another hands it to cairo (cairo_text_extents) or to fontconfig (FcNameParse), with
// nothing ordering the two. The libraries read the text through the C library's calls,
// which ThreadSanitizer intercepts; a suppression that matches any report with a frame in
// those libraries hides both. scripts/tsan runs this with its suppressions and fails
// unless both races are reported.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cstdio>
#include <thread>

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
  return 0;
}
