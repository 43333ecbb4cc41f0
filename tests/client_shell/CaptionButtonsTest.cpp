// The main window's caption buttons as the pointer passes over them: only the button under
// the pointer shows its hover face, whatever way the pointer came and whichever button it
// left, lit or pressed.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "platform/win/Clock.h"

namespace {

using namespace shelltest;

// The faces of the menu, minimise and close buttons: 0 normal, 1 hover, 2 pressed.
using Faces = std::array<int, 3>;

enum Spot { kMenu, kMin, kClose, kSky, kLogo, kLogin, kBetween, kAdvert };

POINT PointOf(const CTrelm_NewDlg& w, Spot spot) {
  switch (spot) {
    case kMenu: return w.m_rcMenu.CenterPoint();
    case kMin: return w.m_rcMin.CenterPoint();
    case kClose: return w.m_rcClose.CenterPoint();
    case kLogo: return w.m_rcLogo.CenterPoint();
    case kLogin: return w.m_rcLogin.CenterPoint();
    case kBetween: return POINT{w.m_rcMin.right, w.m_rcMin.CenterPoint().y};  // the column between "−" and "×"
    case kAdvert: return POINT{400, 150};
    case kSky: break;
  }
  return POINT{400, 20};  // the header picture above the advert, clear of the caption
}

struct Path {
  const char* name;
  std::vector<Spot> spots;  // where the pointer goes, in order
  Faces after;
  int pressed = -1;  // the button a click left pressed with the pointer at the first spot
};

const Path kPaths[] = {
    {"over - then the sky", {kMin, kSky}, {0, 0, 0}},
    {"over - then the advert", {kMin, kAdvert}, {0, 0, 0}},
    {"across all three from the menu", {kMenu, kMin, kClose}, {0, 0, 1}},
    {"across all three from the close", {kClose, kMin, kMenu}, {1, 0, 0}},
    {"over x then the logo", {kClose, kLogo}, {0, 0, 0}},
    {"over the menu then the login link", {kMenu, kLogin}, {0, 0, 0}},
    {"over - then the column before x", {kMin, kBetween}, {0, 0, 0}},
    {"back and forth, ending on -", {kMin, kClose, kSky, kMin}, {0, 1, 0}},
    {"the menu pressed, then the sky", {kMenu, kSky}, {0, 0, 0}, 0},
    {"x pressed, then -", {kClose, kMin}, {0, 1, 0}, 2},
    {"- pressed, the pointer still on it", {kMin, kMin}, {0, 1, 0}, 1},
};

class CaptionButtons : public ::testing::Test {
 protected:
  Environment env_;
};

TEST_F(CaptionButtons, OnlyTheButtonUnderThePointerShowsItsHoverFace) {
  // No timer turns the advert under the buttons while their pixels are compared.
  plat::ClockHold hold;
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  const HWND main = client.MainHwnd();
  const CRect* places[] = {&w.m_rcMenu, &w.m_rcMin, &w.m_rcClose};
  auto faces = [&] {
    Faces now{};
    client.OnUiThread([&] {
      for (int b = 0; b < 3; ++b) now[static_cast<size_t>(b)] = w.m_iCaptionState[b];
    });
    return now;
  };
  // A button's pixels, to tell its drawn face.
  auto pixels = [&](int button) {
    at::WaitIdle(main);
    at::Snapshot shot(main);
    std::vector<at::Pixel> all;
    const CRect& r = *places[button];
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) all.push_back(shot.At(x, y));
    return all;
  };
  at::MouseMove(main, PointOf(w, kSky));
  ASSERT_EQ(faces(), (Faces{0, 0, 0}));
  std::vector<std::vector<at::Pixel>> plain;
  for (int b = 0; b < 3; ++b) plain.push_back(pixels(b));

  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    for (size_t i = 0; i < path.spots.size(); ++i) {
      at::MouseMove(main, PointOf(w, path.spots[i]));
      if (i == 0 && path.pressed >= 0) {
        client.OnUiThread([&] {
          w.m_iCaptionState[path.pressed] = 2;
          w.RedrawCaption();
        });
      }
    }
    at::WaitIdle(main);
    EXPECT_EQ(faces(), path.after);
    // What is drawn: a plain button as it was at the start, a lit one otherwise.
    for (int b = 0; b < 3; ++b) {
      const bool shownPlain = pixels(b) == plain[static_cast<size_t>(b)];
      EXPECT_EQ(shownPlain, path.after[static_cast<size_t>(b)] == 0) << "button " << b;
    }
    if (path.spots == std::vector<Spot>{kMin, kSky}) {
      EXPECT_TRUE(at::SavePng(main, PngPath("caption_after_hover.png")));
    }
    // The next path starts with the pointer off the caption.
    at::MouseMove(main, PointOf(w, kSky));
  }
  EXPECT_TRUE(client.Exit());
}

}  // namespace
