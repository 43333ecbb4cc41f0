// The demo's own display waits for a window to finish appearing before it is pictured: a
// window fading in as the client's do where a compositor runs (its whole picture on the
// screen from the first frame, its constant alpha in _NET_WM_WINDOW_OPACITY until it stands
// at full strength) is pictured only once that alpha is gone, while a window whose corner
// keeps moving counts as settled.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "PrivateDisplay.h"

namespace {

constexpr int kMainX = 560, kMainY = 260, kMainWidth = 800, kMainHeight = 560;
constexpr int kNoticeX = 760, kNoticeY = 440, kNoticeWidth = 400, kNoticeHeight = 200;

// A window of the test on the demo's display, with a picture it puts there itself.
class TestWindow {
 public:
  TestWindow(Display* d, const char* title, int x, int y, int width, int height)
      : d_(d), width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {
    id_ = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 0, 0, 0);
    const Atom name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, id_, name, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::string(title).size()));
    gc_ = XCreateGC(d, id_, 0, nullptr);
  }
  ~TestWindow() {
    XFreeGC(d_, gc_);
    XDestroyWindow(d_, id_);
  }
  void Map() {
    XMapRaised(d_, id_);
    XSync(d_, False);
  }
  ::Window Id() const { return id_; }
  std::uint32_t& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  // Puts the picture on the screen.
  void Show() {
    XImage* image = XCreateImage(d_, DefaultVisual(d_, DefaultScreen(d_)), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels_.data()), static_cast<unsigned>(width_),
                                 static_cast<unsigned>(height_), 32, 0);
    XPutImage(d_, id_, gc_, image, 0, 0, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    image->data = nullptr;  // the pixels stay ours
    XDestroyImage(image);
    XSync(d_, False);
  }

 private:
  Display* d_;
  ::Window id_ = 0;
  GC gc_ = nullptr;
  int width_, height_;
  std::vector<std::uint32_t> pixels_;
};

// The main window's picture: a sky, hills and a white card, as the client's has.
std::uint32_t MainPixel(int x, int y) {
  if (y < 240) return 0x3A8EE6 + (y / 8) * 0x010100;
  if (y < 300) return (x / 40) % 2 ? 0x5DB05A : 0x4A9A48;
  if (x > 100 && x < 700 && y > 320 && y < 450) return 0xFFFFFF;
  return 0xF0F4FA;
}

// The notice's own picture: a blue title band, a white body with dark text and a button.
std::uint32_t NoticePixel(int x, int y) {
  if (y < 48) return 0x1E74D8;
  if (y > 140 && y < 175 && x > 140 && x < 260) return 0x2A8CF0;
  if (y > 80 && y < 100 && x > 180 && x < 280 && (x / 3) % 2) return 0x333333;
  return 0xFFFFFF;
}

class PrivateDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(display_.Start(error)) << error;
    d_ = XOpenDisplay(display_.Name().c_str());
    ASSERT_NE(d_, nullptr);
    main_ = std::make_unique<TestWindow>(d_, "main", kMainX, kMainY, kMainWidth, kMainHeight);
    for (int y = 0; y < kMainHeight; ++y)
      for (int x = 0; x < kMainWidth; ++x) main_->At(x, y) = MainPixel(x, y);
    main_->Map();
    main_->Show();
  }
  void TearDown() override {
    main_.reset();
    if (d_) XCloseDisplay(d_);
  }

  demo::PrivateDisplay display_;
  Display* d_ = nullptr;
  std::unique_ptr<TestWindow> main_;
};

TEST_F(PrivateDisplayTest, AWindowFadingInIsPicturedOnlyOnceItHasAppeared) {
  // The fade runs on a connection of its own, as the client's presenter does: 51 steps of
  // 5 a tenth of a second apart, the alpha set before the window is mapped and deleted at
  // full strength.
  std::atomic<bool> appeared{false};
  std::atomic<bool> shown{false};
  std::thread fade([&] {
    Display* d = XOpenDisplay(display_.Name().c_str());
    if (!d) return;
    {
      TestWindow notice(d, "提示", kNoticeX, kNoticeY, kNoticeWidth, kNoticeHeight);
      for (int y = 0; y < kNoticeHeight; ++y)
        for (int x = 0; x < kNoticeWidth; ++x) notice.At(x, y) = NoticePixel(x, y);
      const Atom opacity = XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False);
      for (int alpha = 0; alpha <= 255; alpha += 5) {
        if (alpha == 255) {
          XDeleteProperty(d, notice.Id(), opacity);
          XSync(d, False);
          appeared = true;
        } else {
          unsigned long value = 0x01010101ul * static_cast<unsigned long>(alpha);
          XChangeProperty(d, notice.Id(), opacity, XA_CARDINAL, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(&value), 1);
          XSync(d, False);
        }
        if (alpha == 0) {
          notice.Map();
          notice.Show();
          shown = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      // Kept on the screen until the wait below has ended.
      while (shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(d);
  });
  const bool settled = display_.WaitUntilSettled(L"提示", L"", 60000, [] { return false; });
  const bool fadeDone = appeared;
  shown = false;
  fade.join();
  EXPECT_TRUE(settled);
  EXPECT_TRUE(fadeDone) << "pictured in the middle of the fade";
}

TEST_F(PrivateDisplayTest, AWindowWithAMovingCornerSettles) {
  // A status picture in a corner of the main window keeps changing, as the client's does.
  std::atomic<bool> moving{true};
  std::thread animate([&] {
    Display* d = XOpenDisplay(display_.Name().c_str());
    if (!d) return;
    {
      TestWindow corner(d, "", kMainX + 100, kMainY + 340, 80, 80);
      corner.Map();
      for (int frame = 0; moving; ++frame) {
        for (int y = 0; y < 80; ++y)
          for (int x = 0; x < 80; ++x) corner.At(x, y) = ((x + frame * 7) / 10) % 2 ? 0x4CAF50 : 0xE8F5E9;
        corner.Show();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    XCloseDisplay(d);
  });
  const bool settled = display_.WaitUntilSettled(L"main", L"", 30000, [] { return false; });
  moving = false;
  animate.join();
  EXPECT_TRUE(settled);
}

}  // namespace
