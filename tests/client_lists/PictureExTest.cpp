// The animated picture control on GIFs the tests write themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <chrono>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "client/foundation/GifBlocks.h"
#include "client/foundation/PictureEx.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Presenter.h"
#include "platform/win/Clock.h"
#include "tests/client_lists/GifWriter.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace {

using giftest::FrameSpec;
using giftest::MakeGif;
namespace automation = plat::ui::automation;

// Three frames on a 12 x 8 screen: blue all over, a red block at (2,1), green all over.
std::vector<std::uint8_t> ThreeFrames(int delay0 = 3, int delay1 = 25) {
  return MakeGif(12, 8, {{0, 0, 12, 8, 4, delay0, 1}, {2, 1, 4, 3, 2, delay1, 3}, {0, 0, 12, 8, 3, -1, 0}});
}

// Copies into a buffer of exactly that size, so that the sanitizer sees any overread.
std::unique_ptr<BYTE[]> Exact(const std::vector<std::uint8_t>& bytes, size_t n) {
  std::unique_ptr<BYTE[]> p(new BYTE[n ? n : 1]);
  if (n) std::memcpy(p.get(), bytes.data(), n);
  return p;
}

class PictureEx : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = uitest::MakeWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); },
                                 WS_POPUP | WS_VISIBLE, {0, 0, 60, 40});
    ASSERT_TRUE(parent_);
  }
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
  }
  void Create(CPictureEx& p) {
    ASSERT_TRUE(p.Create(L"", WS_CHILD | WS_VISIBLE, CRect(4, 4, 50, 30), CWnd::FromHandle(parent_), 1001));
  }
  // Pumps until `done` or a generous time-out.
  template <class F>
  bool PumpUntil(F done) {
    std::uint64_t end = plat::ProgramMilliseconds() + 20000;
    while (plat::ProgramMilliseconds() < end) {
      uitest::Pump();
      if (done()) return true;
      plat::SleepProgramMs(5);
    }
    return false;
  }
  HWND parent_ = nullptr;
};

TEST_F(PictureEx, SplitsAnAnimationIntoItsFrames) {
  CPictureEx p;
  auto gif = ThreeFrames();
  ASSERT_TRUE(p.LoadPicture(gif.data(), static_cast<DWORD>(gif.size())));
  EXPECT_TRUE(p.IsGIF());
  EXPECT_EQ(p.GetSize().cx, 12);
  EXPECT_EQ(p.GetSize().cy, 8);
  ASSERT_EQ(p.GetFrameCount(), 3);
  struct Want {
    int left, top, width, height, delay, disposal;
  } want[] = {{0, 0, 12, 8, 3, 1}, {2, 1, 4, 3, 25, 3}, {0, 0, 12, 8, -1, 0}};
  for (int i = 0; i < 3; ++i) {
    PictureFrame f = p.GetFrame(i);
    EXPECT_EQ((std::vector<int>{f.left, f.top, f.width, f.height, f.delay, f.disposal}),
              (std::vector<int>{want[i].left, want[i].top, want[i].width, want[i].height, want[i].delay, want[i].disposal}))
        << "frame " << i;
  }
  // Another version text is still a GIF.
  std::memcpy(gif.data() + 3, "99z", 3);
  ASSERT_TRUE(p.LoadPicture(gif.data(), static_cast<DWORD>(gif.size())));
  EXPECT_EQ(p.GetFrameCount(), 3);
}

TEST_F(PictureEx, FrameTimes) {
  struct {
    int delay;
    DWORD ms;
  } cases[] = {{-1, 100}, {0, 100}, {3, 100}, {4, 100}, {5, 50}, {25, 250}, {500, 5000}};
  for (auto c : cases) EXPECT_EQ(CPictureEx::FrameDisplayMs(c.delay), c.ms) << c.delay;
}

TEST_F(PictureEx, TruncatedOrDamagedDataFailsWithoutReadingPastIt) {
  auto gif = ThreeFrames();
  // Every cut of the file: never a read past the end; cuts before the first image
  // fails, later cuts keep only the whole frames before the cut.
  gif::Frame first;
  ASSERT_TRUE(gif::NextFrame(gif.data(), gif.size(), gif::FirstBlock(gif.data(), gif.size()), first));
  std::vector<size_t> ends;
  gif::Frame f;
  for (size_t at = gif::FirstBlock(gif.data(), gif.size()); gif::NextFrame(gif.data(), gif.size(), at, f); at = f.end)
    ends.push_back(f.end);
  ASSERT_EQ(ends.size(), 3u);
  for (size_t n = 0; n < gif.size(); ++n) {
    auto cut = Exact(gif, n);
    CPictureEx p;
    BOOL ok = p.LoadPicture(cut.get(), static_cast<DWORD>(n));
    int whole = static_cast<int>(std::count_if(ends.begin(), ends.end(), [&](size_t e) { return e <= n; }));
    if (whole == 0) { EXPECT_FALSE(ok) << n; }
    if (whole >= 2) {
      EXPECT_TRUE(ok) << n;
      EXPECT_EQ(p.GetFrameCount(), whole) << n;
    }
  }
  // Damaged blocks.
  size_t image = first.image;
  struct Damage {
    const char* what;
    size_t at;
    BYTE value;
  } damage[] = {
      {"unknown block where the first frame starts", first.start, 0x99},
      {"sub-block longer than the file", image + 11, 0xFF},
      {"local colour table announced, not present", image + 9, 0x87},
      {"screen announces a colour table larger than the file", 10, 0xFF},
  };
  for (const Damage& d : damage) {
    auto bad = gif;
    bad[d.at] = d.value;
    // Only the part up to the second frame, so no later frame rescues the load.
    size_t n = std::min(bad.size(), first.end + 1);
    auto exact = Exact(bad, n);
    CPictureEx p;
    EXPECT_FALSE(p.LoadPicture(exact.get(), static_cast<DWORD>(n))) << d.what;
    EXPECT_FALSE(p.IsLoaded()) << d.what;
  }
  CPictureEx p;
  const BYTE notAPicture[] = {'G', 'I', 'F', '8'};
  EXPECT_FALSE(p.LoadPicture(notAPicture, sizeof notAPicture));
  const BYTE junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(p.LoadPicture(junk, sizeof junk));
}

TEST_F(PictureEx, OneFrameIsStillAndStartsNoThread) {
  CPictureEx p;
  Create(p);
  auto gif = MakeGif(10, 6, {{0, 0, 10, 6, 5, 10, 0}});
  ASSERT_TRUE(p.LoadPicture(gif.data(), static_cast<DWORD>(gif.size())));
  EXPECT_TRUE(p.ShowPicture());
  EXPECT_FALSE(p.IsPlaying());
  CRect r;
  p.GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 10);  // sized to the picture
  EXPECT_EQ(r.Height(), 6);
  ASSERT_TRUE(automation::WaitIdle(parent_));
  EXPECT_EQ(automation::PixelAt(parent_, 4 + 5, 4 + 3), (automation::Pixel{255, 255, 0, 255}));
}

TEST_F(PictureEx, PlaysDrawsFramesInPlaceAndStopsWithItsWindow) {
  CPictureEx p;
  Create(p);
  auto gif = ThreeFrames(500, 500);  // 5 s a frame: steady pictures to look at
  ASSERT_TRUE(p.LoadPicture(gif.data(), static_cast<DWORD>(gif.size())));
  EXPECT_FALSE(p.ShowPicture());  // an animation answers 0 and plays
  auto at = [&](int x, int y) { return automation::PixelAt(parent_, 4 + x, 4 + y); };
  const automation::Pixel blue{0, 0, 255, 255};
  ASSERT_TRUE(PumpUntil([&] { return p.IsPlaying() && at(0, 0) == blue; }));
  ASSERT_TRUE(plat::ui::SaveWindowPng(parent_, ::testing::TempDir() + "picture_frame0.png"));
  // A stop keeps the frame; showing again resumes there.
  p.StopAnimation();
  EXPECT_FALSE(p.IsPlaying());
  p.StopAnimation();  // twice is harmless
  EXPECT_EQ(p.GetCurrentFrame(), 0);
  EXPECT_EQ(at(0, 0), blue);
  // Showing again resumes; the window's end stops the thread before it goes.
  EXPECT_FALSE(p.ShowPicture());
  ASSERT_TRUE(PumpUntil([&] { return p.IsPlaying(); }));
  DestroyWindow(p.GetSafeHwnd());
  EXPECT_FALSE(p.IsPlaying());
}

TEST_F(PictureEx, SecondFrameLandsAtItsPosition) {
  CPictureEx p;
  Create(p);
  // First frame short (100 ms), second long.
  auto gif = ThreeFrames(3, 500);
  ASSERT_TRUE(p.LoadPicture(gif.data(), static_cast<DWORD>(gif.size())));
  p.ShowPicture();
  auto at = [&](int x, int y) { return automation::PixelAt(parent_, 4 + x, 4 + y); };
  const automation::Pixel blue{0, 0, 255, 255}, red{255, 0, 0, 255};
  ASSERT_TRUE(PumpUntil([&] { return p.GetCurrentFrame() == 1 && at(3, 2) == red; }));
  EXPECT_EQ(at(0, 0), blue);    // frame 0 left in place (disposal 1)
  EXPECT_EQ(at(2, 1), red);     // the block's corners
  EXPECT_EQ(at(5, 3), red);
  EXPECT_EQ(at(6, 3), blue);
  EXPECT_EQ(at(5, 4), blue);
  ASSERT_TRUE(plat::ui::SaveWindowPng(parent_, ::testing::TempDir() + "picture_frame1.png"));
  p.UnloadPicture();
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_EQ(p.GetFrameCount(), 0);
}

// A frame repaints only where it and the last disposal drew: the area a frame with
// disposal 3 covered comes back on the window though the next frame draws elsewhere.
TEST_F(PictureEx, AnAreaGivenBackIsRepaintedWhereTheNextFrameDoesNotDraw) {
  CPictureEx p;
  Create(p);
  auto gif = MakeGif(12, 8, {{0, 0, 12, 8, 4, 3, 1}, {2, 1, 4, 3, 2, 3, 3}, {8, 5, 2, 2, 5, 500, 1}});
  ASSERT_TRUE(p.LoadPicture(gif.data(), static_cast<DWORD>(gif.size())));
  p.ShowPicture();
  auto at = [&](int x, int y) { return automation::PixelAt(parent_, 4 + x, 4 + y); };
  const automation::Pixel blue{0, 0, 255, 255}, yellow{255, 255, 0, 255};
  ASSERT_TRUE(PumpUntil([&] { return p.GetCurrentFrame() == 2 && at(9, 6) == yellow; }));
  ASSERT_TRUE(automation::WaitIdle(parent_));
  for (POINT pt : {POINT{2, 1}, POINT{3, 2}, POINT{5, 3}}) EXPECT_EQ(at(pt.x, pt.y), blue) << pt.x << "," << pt.y;
  EXPECT_EQ(at(8, 5), yellow);
  p.UnloadPicture();
}

TEST_F(PictureEx, SecondLoadStopsTheFirstAnimation) {
  CPictureEx p;
  Create(p);
  auto gif = ThreeFrames(500, 500);
  ASSERT_TRUE(p.LoadPicture(gif.data(), static_cast<DWORD>(gif.size())));
  p.ShowPicture();
  ASSERT_TRUE(PumpUntil([&] { return p.IsPlaying(); }));
  auto still = MakeGif(6, 6, {{0, 0, 6, 6, 7, -1, 0}});
  ASSERT_TRUE(p.LoadPicture(still.data(), static_cast<DWORD>(still.size())));
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_EQ(p.GetFrameCount(), 0);
  EXPECT_TRUE(p.ShowPicture());
}

// A stop waits for the animation thread and serves sent messages meanwhile, as every wait
// of a window thread does here; a handler that loads another picture into the same control
// then runs inside the stop.
// Another thread's send that loads the control again, served while the control loads or
// after: one picture stands, whole, and the next unload stops it.
TEST_F(PictureEx, ALoadSentFromAnotherThreadLeavesTheControlWhole) {
  CPictureEx p;
  Create(p);
  auto gif = ThreeFrames(500, 500);
  auto still = MakeGif(6, 6, {{0, 0, 6, 6, 7, -1, 0}});
  std::atomic<bool> handled{false};
  HWND handler = uitest::MakeWindow([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m != WM_APP) return DefWindowProcW(h, m, w, l);
    p.UnloadPicture();
    const BOOL loaded = p.LoadPicture(gif.data(), static_cast<DWORD>(gif.size()));
    p.ShowPicture();
    handled = true;
    return loaded;
  });
  ASSERT_TRUE(handler);
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(p.LoadPicture(gif.data(), static_cast<DWORD>(gif.size())));
    p.ShowPicture();
    ASSERT_TRUE(PumpUntil([&] { return p.IsPlaying(); }));
    handled = false;
    std::atomic<bool> sending{false};
    std::thread sender([&] {
      sending = true;
      EXPECT_EQ(SendMessageW(handler, WM_APP, 0, 0), TRUE);
    });
    while (!sending) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the send queue up
    ASSERT_TRUE(p.LoadPicture(still.data(), static_cast<DWORD>(still.size())));
    // The handler ran inside the load or runs now; either way one picture stands.
    const bool served = PumpUntil([&] { return handled.load(); });
    sender.join();
    ASSERT_TRUE(served);
    EXPECT_TRUE(p.GetFrameCount() == 0 || p.GetFrameCount() == 3) << p.GetFrameCount();
    p.UnloadPicture();
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_EQ(p.GetFrameCount(), 0);
  }
  DestroyWindow(handler);
}

TEST_F(PictureEx, ControlDestroyedWhilePlayingLeavesNothingBehind) {
  auto gif = ThreeFrames(3, 3);
  for (int round = 0; round < 5; ++round) {
    auto p = std::make_unique<CPictureEx>();
    Create(*p);
    ASSERT_TRUE(p->LoadPicture(gif.data(), static_cast<DWORD>(gif.size())));
    p->ShowPicture();
    plat::SleepProgramMs(round * 40);
    p.reset();  // destructor: stop, free; the window goes with the parent
  }
}

TEST_F(PictureEx, OnlyOneDecodableFrameShowsNothing) {
  auto gif = ThreeFrames();
  gif::Frame f;
  size_t at = gif::FirstBlock(gif.data(), gif.size());
  ASSERT_TRUE(gif::NextFrame(gif.data(), gif.size(), at, f));
  ASSERT_TRUE(gif::NextFrame(gif.data(), gif.size(), f.end, f));
  gif[f.image + 10] = 0x0F;  // frame 2: an LZW code size no decoder takes
  ASSERT_TRUE(gif::NextFrame(gif.data(), gif.size(), f.end, f));
  gif[f.image + 10] = 0x0F;  // frame 3 too
  CPictureEx p;
  Create(p);
  ASSERT_TRUE(p.LoadPicture(gif.data(), static_cast<DWORD>(gif.size())));
  EXPECT_EQ(p.GetFrameCount(), 1);
  EXPECT_FALSE(p.ShowPicture());  // an animation without a still picture
  EXPECT_FALSE(p.IsPlaying());
}

TEST_F(PictureEx, LoadsFromTheResources) {
  std::string folder = ::testing::TempDir() + "picture_resources";
  std::filesystem::create_directories(folder);
  auto gif = ThreeFrames();
  std::ofstream(folder + "/loading.gif", std::ios::binary).write(reinterpret_cast<const char*>(gif.data()),
                                                                 static_cast<std::streamsize>(gif.size()));
  std::ofstream(folder + "/index.txt") << "310 GIF loading.gif\n";
  std::ofstream(folder + "/strings.txt") << "";
  std::string previous = plat::ui::ResourceRoot();
  plat::ui::SetResourceRoot(folder);
  CPictureEx p;
  EXPECT_TRUE(p.LoadResourcePicture(310, L"GIF"));
  EXPECT_EQ(p.GetFrameCount(), 3);
  CPictureEx missing;
  EXPECT_FALSE(missing.LoadResourcePicture(311, L"GIF"));
  EXPECT_FALSE(missing.IsLoaded());
  plat::ui::SetResourceRoot(previous);
}

}  // namespace
