// The client's session ends while the client is busy: its X server is killed, or SIGTERM
// comes, at a moment of a table (its main window just up, a device's road under way, the
// road's QR login dialog up, the success notice up, the road's bind query or upload
// waiting for a service that holds its answer), or the display is gone before its first
// window. Each time the client is gone within the harness's bound (5 s of real time: a
// hang, not a timing goal), ends as its exit ends it, its log says the session ended, and
// its next start, on a new display, shows its window. Where the road waits for the service,
// the end is the client's own exit, not the cut-short one, and the road makes no call after
// it. Within each row the moment itself is drawn from a seed: how long after the row's
// moment has come the session ends (TRELM_SEED replays a run).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ClientMessages.h"
#include "ClientProcess.h"
#include "CtrelmLogger.h"
#include "DemoDevices.h"
#include "DeviceActivity.h"
#include "HeldCommand.h"
#include "PrivateDisplay.h"
#include "PrivateHome.h"
#include "RoadOutcome.h"
#include "SilentClipboardOwner.h"
#include "SimulatedWorld.h"
#include "TestTimeScale.h"
#include "tests/support/RunSeed.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/SharedClock.h"

namespace {

enum class Moment { kMainWindowUp, kRoadUnderWay, kLoginDialogUp, kNoticeUp, kBindQueryHeld, kUploadHeld, kSettingsWriting,
                    kPasteUnanswered };
enum class Ending { kDisplayKilled, kSigterm };

struct Case {
  const char* name;
  Moment moment;
  Ending ending;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"MainWindowUpDisplayKilled", Moment::kMainWindowUp, Ending::kDisplayKilled},
    {"MainWindowUpSigterm", Moment::kMainWindowUp, Ending::kSigterm},
    {"RoadUnderWayDisplayKilled", Moment::kRoadUnderWay, Ending::kDisplayKilled},
    {"RoadUnderWaySigterm", Moment::kRoadUnderWay, Ending::kSigterm},
    {"LoginDialogUpDisplayKilled", Moment::kLoginDialogUp, Ending::kDisplayKilled},
    {"LoginDialogUpSigterm", Moment::kLoginDialogUp, Ending::kSigterm},
    {"NoticeUpDisplayKilled", Moment::kNoticeUp, Ending::kDisplayKilled},
    {"NoticeUpSigterm", Moment::kNoticeUp, Ending::kSigterm},
    {"BindQueryHeldDisplayKilled", Moment::kBindQueryHeld, Ending::kDisplayKilled},
    {"BindQueryHeldSigterm", Moment::kBindQueryHeld, Ending::kSigterm},
    {"UploadHeldDisplayKilled", Moment::kUploadHeld, Ending::kDisplayKilled},
    {"UploadHeldSigterm", Moment::kUploadHeld, Ending::kSigterm},
    {"SettingsPageWritingDisplayKilled", Moment::kSettingsWriting, Ending::kDisplayKilled},
    {"SettingsPageWritingSigterm", Moment::kSettingsWriting, Ending::kSigterm},
    {"PasteUnansweredDisplayKilled", Moment::kPasteUnanswered, Ending::kDisplayKilled},
    {"PasteUnansweredSigterm", Moment::kPasteUnanswered, Ending::kSigterm},
};

// Where a user clicks (window-relative): the success notice's OK, the main window's
// settings button, the pedometer settings page's OK.
constexpr int kNoticeOkX = 197, kNoticeOkY = 159;
constexpr int kSettingsButtonX = 594, kSettingsButtonY = 468;
constexpr wchar_t kSettingsTitle[] = L"设置";
constexpr int kPageOkX = 341, kPageOkY = 284;
// The serial pedometer's orders: its settings written (weight, stride, goal, clock), and
// its walking periods written.
constexpr int kSetInitData = 0x32, kSetPeriods = 0x3A;

// The road's call whose answer the service holds, for the rows that have one.
const char* HeldCall(Moment moment) {
  switch (moment) {
    case Moment::kBindQueryHeld: return "BindQuery";
    case Moment::kUploadHeld: return "pcUploadData";
    default: return nullptr;
  }
}

using testing_support::RunSeed;

// How long (real time) after its row's moment has come the session ends: from nothing to
// well into what the moment is doing (a road's next orders, a poll of the QR page). Where
// the device holds its answer to a write, the session ends at once, and this is how long
// after that the device answers: within the end's grace or past it.
std::chrono::milliseconds DrawnDelay(const Case& c) {
  std::seed_seq mixed{static_cast<std::uint32_t>(RunSeed()), static_cast<std::uint32_t>(RunSeed() >> 32),
                      static_cast<std::uint32_t>(std::hash<std::string>{}(c.name))};
  std::mt19937_64 draw(mixed);
  const int most = c.moment == Moment::kSettingsWriting ? 3500 : 1500;
  return std::chrono::milliseconds(std::uniform_int_distribution<int>(0, most)(draw));
}


// Waits (real time, generously: a sanitized build on a loaded machine) for a condition.
template <typename F>
bool Within(std::chrono::milliseconds limit, F&& condition) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

constexpr std::chrono::seconds kLong{180};

// The road of the serial pedometer done, the user opens the settings on its page (a
// device's answer to a write armed to be held meanwhile, when `held` is not negative).
bool OpenPedometerSettings(demo::PrivateDisplay& display, sim::SerialPedometer& pedometer, int held = -1) {
  if (!Within(kLong, [&] { return display.Shows(kNoticeTitle); }) || !display.Click(kNoticeTitle, kNoticeOkX, kNoticeOkY) ||
      !Within(kLong, [&] { return !display.Shows(kNoticeTitle); }))
    return false;
  if (held >= 0) pedometer.Held().Arm(held);
  const bool open = display.Click(kMainWindowTitle, kSettingsButtonX, kSettingsButtonY) &&
                    display.WaitUntilSettled(kSettingsTitle, L"", 120000, [] { return false; });
  pedometer.ClearLog();
  return open;
}

// ... and writes the page: the device holds its answer to the first write, a group of
// orders under way until the hold is released.
bool WriteSettingsHeld(demo::PrivateDisplay& display, sim::SerialPedometer& pedometer) {
  return OpenPedometerSettings(display, pedometer, kSetInitData) && display.Click(kSettingsTitle, kPageOkX, kPageOkY) &&
         pedometer.Held().WaitHeld(120000);
}
// The harness's bound on the client's end: past it, the client hung.
constexpr std::chrono::seconds kGone{5};

class SessionEnd : public ::testing::TestWithParam<Case> {};

TEST_P(SessionEnd, TheClientIsGoneWithinItsBoundAndTheNextStartShowsItsWindow) {
  const Case& c = GetParam();
  const std::chrono::milliseconds delay = DrawnDelay(c);
  SCOPED_TRACE("seed " + std::to_string(RunSeed()) + " (TRELM_SEED to replay): the session ends " +
               std::to_string(delay.count()) + " ms after the moment");
  std::string error;
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  demo::SimulatedWorld world;
  ASSERT_TRUE(world.MakeHome(error)) << error;
  auto display = std::make_unique<demo::PrivateDisplay>();
  ASSERT_TRUE(display->Start(error)) << error;
  ASSERT_TRUE(world.Start(out, error)) << error;
  // The QR code is never scanned: the road's login dialog stays up, polling.
  if (c.moment == Moment::kLoginDialogUp)
    world.Portal().Script(fake::PortalPage::QrPoll,
                          {fake::JsonCommands::Plain(fake::PortalPages::DefaultAnswer(fake::PortalPage::QrPoll))});
  // The road's call waits for its answer until the client has gone; the calls after it answer.
  const char* held = HeldCall(c.moment);
  std::optional<fake::HeldCommand> holding;
  if (held) holding.emplace(world.Json(), held);
  // The client's clock follows the simulators', as the demo runs it.
  const double scale = kTestTimeScale;
  plat::SetTimeScale(scale);
  const std::string clockFile = world.Home() + "/program-clock";
  plat::ClockPublisher published(clockFile);
  ASSERT_TRUE(published.Ok()) << published.Error();
  sim::PacedClock paced(std::max<std::int64_t>(2, static_cast<std::int64_t>(std::ceil(1.0 / scale))));
  demo::DemoOptions options;
  auto device = demo::FindDeviceKind("serial")->make(options, error);
  ASSERT_TRUE(device) << error;

  ::setenv("DISPLAY", display->Name().c_str(), 1);
  demo::ClientProcess client;
  ASSERT_TRUE(client.Start(TRELM_CLIENT, false, scale, clockFile, true, error)) << error;
  ASSERT_TRUE(Within(kLong, [&] { return display->Shows(kMainWindowTitle) || !client.Running(); }) && client.Running())
      << "no main window: " << client.Status();
  if (c.moment != Moment::kMainWindowUp) {
    ASSERT_TRUE(device->Plug(out, error)) << error;
  }
  const bool writing = c.moment == Moment::kSettingsWriting;
  std::optional<demo::SilentClipboardOwner> silentOwner;
  bool reached = true;
  switch (c.moment) {
    case Moment::kMainWindowUp: break;
    case Moment::kRoadUnderWay:
      reached = Within(kLong, [&] {
        const demo::RoadOutcome road = demo::ReadRoadOutcome(world.ClientLog());
        return !road.device.empty() && !road.ended;
      });
      break;
    case Moment::kLoginDialogUp:
      reached = Within(kLong, [&] { return !world.Portal().Requests(fake::PortalPage::QrPoll).empty(); });
      break;
    case Moment::kNoticeUp: reached = Within(kLong, [&] { return display->Shows(kNoticeTitle); }); break;
    case Moment::kBindQueryHeld:
    case Moment::kUploadHeld: reached = Within(kLong, [&] { return world.Received(held) > 0; }); break;
    case Moment::kSettingsWriting:
    case Moment::kPasteUnanswered: {
      // The road done, the user opens the settings: the pedometer's page, its goal's box
      // the one that types. There the user writes the page, and the device holds its
      // answer to the first write; or pastes into the box from a program that never answers.
      auto& pedometer = static_cast<demo::SerialPedometerDevice&>(*device).Simulator();
      if (writing) {
        reached = WriteSettingsHeld(*display, pedometer);
        break;
      }
      reached = OpenPedometerSettings(*display, pedometer);
      if (!reached) break;
      silentOwner.emplace(display->Name());
      reached = silentOwner->Owns() && display->Key(kSettingsTitle, demo::kKeyV, true) &&
                Within(kLong, [&] { return silentOwner->Asked(); });
      break;
    }
  }
  ASSERT_TRUE(reached) << "the moment did not come: " << client.Status();
  if (!writing) std::this_thread::sleep_for(delay);
  // Every call the client made to the service so far.
  auto calls = [&] {
    return world.Json().Requests().size() + world.Service().Requests().size() + world.Portal().Requests().size();
  };
  const std::size_t callsAtEnd = calls();

  const auto ended = std::chrono::steady_clock::now();
  if (c.ending == Ending::kDisplayKilled) {
    // The owner's connection goes first: its display's end would end the test with it.
    silentOwner.reset();
    display.reset();
  } else {
    ::kill(client.Pid(), SIGTERM);
  }
  if (writing) {
    std::this_thread::sleep_for(delay);
    static_cast<demo::SerialPedometerDevice&>(*device).Simulator().Held().Release();
  }
  const bool gone = Within(kGone, [&] { return !client.Running(); });
  // For a person reading the run: how long the end took, and whether its exit was cut short.
  const std::string log = world.ClientLog();
  std::printf("%s (seed %llu, drawn %lld ms): gone %lld ms after the session ended%s\n", c.name,
              static_cast<unsigned long long>(RunSeed()), static_cast<long long>(delay.count()),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - ended)
                                         .count()),
              log.find(plat::Utf8ToGbk("结束进程")) != std::string::npos ? ", its exit cut short" : "");
  EXPECT_TRUE(gone) << "still running " << kGone.count() << " s after its session ended";
  if (!gone) client.End();
  EXPECT_EQ(client.Status(), "exit code 0");
  EXPECT_NE(log.find(plat::Utf8ToGbk("会话结束")), std::string::npos) << "the log does not say so";
  if (held) {
    // The road's worker stopped at its call: the exit's join of the workers ended (what
    // follows it may still be cut short on a busy machine), and no call after it.
    EXPECT_NE(log.find(plat::Utf8ToGbk("退出时工作线程均已结束")), std::string::npos)
        << "the exit was cut short before its workers ended";
    EXPECT_EQ(calls(), callsAtEnd) << "the client called the service after its session ended";
  }
  if (writing) {
    // The write the session ended in reached the device whole; the page's next write
    // did not begin.
    const std::vector<int> orders = static_cast<demo::SerialPedometerDevice&>(*device).Simulator().Commands();
    EXPECT_EQ(std::count(orders.begin(), orders.end(), kSetInitData), 1);
    EXPECT_EQ(std::count(orders.begin(), orders.end(), kSetPeriods), 0) << "a write begun after the session ended";
  }
  if (holding) holding->Release();
  device->Unplug();

  // The next start, on a new display, shows its window: the name was let go.
  demo::PrivateDisplay next;
  ASSERT_TRUE(next.Start(error)) << error;
  ::setenv("DISPLAY", next.Name().c_str(), 1);
  demo::ClientProcess again;
  ASSERT_TRUE(again.Start(TRELM_CLIENT, false, scale, clockFile, true, error)) << error;
  EXPECT_TRUE(Within(kLong, [&] { return next.Shows(kMainWindowTitle) || !again.Running(); }) && again.Running())
      << "the next start shows no window: " << again.Status();
  again.End();
  std::fclose(out);
}

// How long the end took as the client's log says it, with the cause given, by its exit
// or by force; -1 when it says no such thing.
int EndTook(const std::string& log, bool forced, const std::string& cause) {
  const std::string said = plat::Utf8ToGbk((forced ? "进程已强制结束(" : "程序已退出(") + cause + ")，用时");
  const std::size_t at = log.rfind(said);
  if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(log[at + said.size()]))) return -1;
  return std::atoi(log.c_str() + at + said.size());
}

// Started by a session whose display has gone already (killed before the client's first
// window): the client ends, making no window, instead of running unseen with its
// single-instance name held, and the next start on a display shows its window.
// The name of a display that has gone, kept so for the holder's life: its number's socket
// name is held, bound and never listening, or a server that another test starts meanwhile
// would take the free number and the client would show its window there. A connection to
// it is refused, as to a display that ended.
class GoneDisplay {
 public:
  GoneDisplay() = default;
  GoneDisplay(const GoneDisplay&) = delete;
  GoneDisplay& operator=(const GoneDisplay&) = delete;
  ~GoneDisplay() {
    if (held_ >= 0) ::close(held_);
  }

  bool Make(std::string& error) {
    for (int tries = 0; tries < 20; ++tries) {
      std::string name;
      {
        demo::PrivateDisplay display;
        if (!display.Start(error)) return false;
        name = display.Name();
      }
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = "/tmp/.X11-unix/X" + name.substr(1);
      std::memcpy(address.sun_path + 1, path.data(), path.size());  // the abstract name servers take
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        held_ = fd;
        name_ = name;
        return true;
      }
      ::close(fd);  // another server took the number the moment this one ended
    }
    error = "no display number could be kept unused";
    return false;
  }
  const std::string& Name() const { return name_; }

 private:
  int held_ = -1;
  std::string name_;
};

TEST(SessionEndAtStart, AClientWhoseDisplayIsGoneBeforeItsFirstWindowEnds) {
  std::string error;
  demo::PrivateHome home;
  ASSERT_TRUE(home.MakeHome(error)) << error;
  GoneDisplay gone;
  ASSERT_TRUE(gone.Make(error)) << error;
  ::setenv("DISPLAY", gone.Name().c_str(), 1);
  demo::ClientProcess client;
  ASSERT_TRUE(client.Start(TRELM_CLIENT, false, kTestTimeScale, "", true, error)) << error;
  // Its start-up takes a while before its first window; the end after it, its bound.
  EXPECT_TRUE(Within(kLong, [&] { return !client.Running(); })) << "still running without its display";
  client.End();
  EXPECT_EQ(client.Status(), "exit code 0");
  const std::string log = home.ClientLog();
  EXPECT_NE(log.find(plat::Utf8ToGbk("显示器已断开")), std::string::npos) << "the log does not say so";
  // Its end may still be the forced one where the start itself outlasts the grace.
  EXPECT_EQ(log.find(kStartShownLine), std::string::npos) << "a main window made for a display that is gone";
  demo::PrivateDisplay next;
  ASSERT_TRUE(next.Start(error)) << error;
  ::setenv("DISPLAY", next.Name().c_str(), 1);
  demo::ClientProcess again;
  ASSERT_TRUE(again.Start(TRELM_CLIENT, false, kTestTimeScale, "", true, error)) << error;
  EXPECT_TRUE(Within(kLong, [&] { return next.Shows(kMainWindowTitle) || !again.Running(); }) && again.Running())
      << "the next start shows no window: " << again.Status();
  again.End();
}

// A home and a display of the client's own, the display named in DISPLAY.
struct OwnHomeAndDisplay {
  demo::PrivateHome home;
  demo::PrivateDisplay display;
  bool Start(std::string& error) {
    if (!home.MakeHome(error) || !display.Start(error)) return false;
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    return true;
  }
};

// How a process's threads stand to the end signals, from /proc: those that would take such
// a signal themselves (it is not blocked in them), by name, and whether the main thread
// blocks all three.
struct EndSignalMasks {
  std::vector<std::string> taking;  // the threads started, but the waiter for the signals
  bool mainBlocks = false;
  bool mainRead = false;
};

EndSignalMasks EndSignalMasksOf(pid_t pid) {
  EndSignalMasks masks;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code failed;
  for (const auto& task : std::filesystem::directory_iterator(tasks, failed)) {
    std::ifstream status(task.path() / "status");
    std::string line, name;
    unsigned long long blocked = 0;
    bool read = false;
    while (std::getline(status, line)) {
      if (line.rfind("Name:", 0) == 0) name = line.substr(5);
      if (line.rfind("SigBlk:", 0) == 0) read = std::sscanf(line.c_str() + 7, "%llx", &blocked) == 1;
    }
    if (!read) continue;  // the thread ended meanwhile
    name.erase(0, name.find_first_not_of(" \t"));
    bool blocksAll = true;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) blocksAll = blocksAll && (blocked & (1ULL << (signal - 1)));
    if (task.path().filename() == std::to_string(pid)) {
      masks.mainRead = true;
      masks.mainBlocks = blocksAll;
    } else if (!blocksAll && name != "trelm-end") {  // the waiter's own wait lets them through to it
      masks.taking.push_back(name);
    }
  }
  return masks;
}

// A thread that does not block them would take a signal sent to the process, and its
// default action would end the client at once, without its exit: every thread leaves them
// to the one waiting for them, those its libraries start included. The main thread blocks
// them before its libraries start and never lets them go (before that, only the loader
// runs). The window looked for is the client's own: a window of another program on the
// display would have the signal sent while the client is still starting.
TEST(SessionEndAtStart, EveryThreadLeavesTheEndSignalsToItsWaiter) {
  std::string error;
  OwnHomeAndDisplay own;
  ASSERT_TRUE(own.Start(error)) << error;
  demo::PrivateDisplay& display = own.display;
  demo::ClientProcess client;
  ASSERT_TRUE(client.Start(TRELM_CLIENT, false, kTestTimeScale, "", true, error)) << error;
  // Looked at all through the start: some threads live for a moment only.
  std::set<std::string> taking;
  bool mainBlocked = false, mainLetGo = false;
  const auto look = [&] {
    const EndSignalMasks masks = EndSignalMasksOf(client.Pid());
    taking.insert(masks.taking.begin(), masks.taking.end());
    if (!masks.mainRead) return;
    mainLetGo = mainLetGo || (mainBlocked && !masks.mainBlocks);
    mainBlocked = mainBlocked || masks.mainBlocks;
  };
  const auto deadline = std::chrono::steady_clock::now() + kLong;
  bool shown = false;
  while (!shown && client.Running() && std::chrono::steady_clock::now() < deadline) {
    look();
    shown = display.Shows(kMainWindowTitle, client.Pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(shown && client.Running()) << "no window: " << client.Status();
  look();
  EXPECT_TRUE(taking.empty()) << "threads that take SIGTERM themselves: " << testing::PrintToString(taking);
  EXPECT_TRUE(mainBlocked) << "the main thread takes SIGTERM itself with its window shown";
  EXPECT_FALSE(mainLetGo) << "the main thread let the end signals through again";
  ::kill(client.Pid(), SIGTERM);
  EXPECT_TRUE(Within(kLong, [&] { return !client.Running(); }));
  client.End();
  EXPECT_EQ(client.Status(), "exit code 0");
}

// A SIGTERM that comes while the client's libraries start (their constructors run before
// main, and take seconds on a loaded machine) is an orderly end, as one after its window:
// a library preloaded into it holds the start in its constructor while the signal is sent.
TEST(SessionEndAtStart, ASignalWhileItsLibrariesStartIsAnOrderlyEnd) {
  std::string error;
  OwnHomeAndDisplay own;
  ASSERT_TRUE(own.Start(error)) << error;
  demo::PrivateHome& home = own.home;
  const std::string held = home.Home() + "/start-held", go = home.Home() + "/start-go";
  ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0) << std::strerror(errno);
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0) << std::strerror(errno);
  // Open before the client's end is, which then does not wait for it.
  const int heldFd = ::open(held.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(heldFd, 0) << std::strerror(errno);
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string sanitizerOptions = asan ? asan : "";
  // The sanitizers' run-time wants to come first among the libraries; a preloaded one
  // comes before it.
  ::setenv("ASAN_OPTIONS", (sanitizerOptions + ":verify_asan_link_order=0").c_str(), 1);
  ::setenv("LD_PRELOAD", TRELM_START_HOLD, 1);
  ::setenv("TRELM_START_HELD", held.c_str(), 1);
  ::setenv("TRELM_START_GO", go.c_str(), 1);
  demo::ClientProcess client;
  const bool started = client.Start(TRELM_CLIENT, false, kTestTimeScale, "", true, error);
  for (const char* name : {"LD_PRELOAD", "TRELM_START_HELD", "TRELM_START_GO"}) ::unsetenv(name);
  if (asan) ::setenv("ASAN_OPTIONS", sanitizerOptions.c_str(), 1);
  else ::unsetenv("ASAN_OPTIONS");
  ASSERT_TRUE(started) << error;
  char byte = 0;
  EXPECT_TRUE(Within(kLong, [&] { return ::read(heldFd, &byte, 1) == 1 || !client.Running(); }) && client.Running())
      << "the start was not held: " << client.Status();
  ::close(heldFd);
  ::kill(client.Pid(), SIGTERM);
  const int goFd = ::open(go.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(goFd, 0) << std::strerror(errno);
  if (goFd >= 0) {
    EXPECT_EQ(::write(goFd, "g", 1), 1);
    ::close(goFd);
  }
  EXPECT_TRUE(Within(kLong, [&] { return !client.Running(); })) << "the client did not end";
  client.End();
  EXPECT_EQ(client.Status(), "exit code 0");
  EXPECT_NE(home.ClientLog().find(plat::Utf8ToGbk("收到结束信号15")), std::string::npos) << "the log does not say so";
}

// A client on a display of its own in the demo's world, its clock following the world's
// (held while a device holds its answer), with the serial pedometer plugged in.
struct ClientOnDisplay {
  std::string error;
  std::FILE* out = std::tmpfile();
  demo::SimulatedWorld world;
  std::unique_ptr<demo::PrivateDisplay> display = std::make_unique<demo::PrivateDisplay>();
  std::unique_ptr<plat::ClockPublisher> published;
  std::unique_ptr<sim::PacedClock> paced;
  std::unique_ptr<demo::DemoDevice> device;
  demo::ClientProcess client;

  // False with `error` set when the client shows no window.
  bool Start(bool plugged) {
    if (!out || !world.MakeHome(error) || !display->Start(error) || !world.Start(out, error)) return false;
    plat::SetTimeScale(kTestTimeScale);
    published = std::make_unique<plat::ClockPublisher>(ClockFile());
    if (!published->Ok()) {
      error = published->Error();
      return false;
    }
    paced = std::make_unique<sim::PacedClock>(std::max<std::int64_t>(2, static_cast<std::int64_t>(std::ceil(1.0 / kTestTimeScale))));
    demo::DemoOptions options;
    device = demo::FindDeviceKind("serial")->make(options, error);
    if (!device) return false;
    ::setenv("DISPLAY", display->Name().c_str(), 1);
    if (!client.Start(TRELM_CLIENT, false, kTestTimeScale, ClockFile(), true, error)) return false;
    if (!Within(kLong, [&] { return display->Shows(kMainWindowTitle) || !client.Running(); }) || !client.Running()) {
      error = "no main window: " + client.Status();
      return false;
    }
    return !plugged || device->Plug(out, error);
  }
  std::string ClockFile() const { return world.Home() + "/program-clock"; }
  sim::SerialPedometer& Pedometer() { return static_cast<demo::SerialPedometerDevice&>(*device).Simulator(); }
  // How often the pedometer was given an order since its log was cleared.
  long Orders(int command) {
    const std::vector<int> orders = Pedometer().Commands();
    return std::count(orders.begin(), orders.end(), command);
  }
  ~ClientOnDisplay() {
    client.End();
    if (device) device->Unplug();
    if (out) std::fclose(out);
  }
};

// Each way the session or the user ends the client: its log says which end it was and
// how long it took, and calls it cut short only when it was past its grace; the display's
// loss beside a SIGTERM (a logout, in either order) is the one end it is, no second
// request that cuts it short.
TEST(SessionEndLog, TheLogSaysWhichEndItWasAndHowLongItTook) {
  enum class Asks { kClose, kSigterm, kDisplay, kSigtermThenDisplay, kDisplayThenSigterm };
  // Two asks at once reach the client in either order: the first is the end's cause.
  const std::vector<std::string> signal{"收到结束信号15"}, display{"显示器已断开"}, both{signal[0], display[0]};
  const struct {
    const char* name;
    Asks asks;
    std::vector<std::string> causes;
  } cases[] = {
      {"the window manager's close", Asks::kClose, {"请求退出"}},
      {"a SIGTERM", Asks::kSigterm, signal},
      {"its display killed", Asks::kDisplay, display},
      {"a SIGTERM, its display killed at once", Asks::kSigtermThenDisplay, both},
      {"its display killed, a SIGTERM at once", Asks::kDisplayThenSigterm, both},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientOnDisplay on;
    ASSERT_TRUE(on.Start(false)) << on.error;
    switch (c.asks) {
      case Asks::kClose: ASSERT_TRUE(on.display->Close(kMainWindowTitle)); break;
      case Asks::kSigterm: ::kill(on.client.Pid(), SIGTERM); break;
      case Asks::kDisplay: on.display.reset(); break;
      case Asks::kSigtermThenDisplay:
        ::kill(on.client.Pid(), SIGTERM);
        on.display.reset();
        break;
      case Asks::kDisplayThenSigterm:
        on.display.reset();
        ::kill(on.client.Pid(), SIGTERM);
        break;
    }
    EXPECT_TRUE(Within(kLong, [&] { return !on.client.Running(); })) << "still running";
    EXPECT_EQ(on.client.Status(), "exit code 0");
    const std::string log = on.world.ClientLog();
    int exited = -1, forced = -1;
    for (const std::string& cause : c.causes) {
      exited = std::max(exited, EndTook(log, false, cause));
      forced = std::max(forced, EndTook(log, true, cause));
    }
    EXPECT_TRUE(exited >= 0 || forced >= 0) << "no line of the end and its cause: "
                                            << plat::GbkToUtf8(log.substr(log.size() > 1500 ? log.size() - 1500 : 0));
    EXPECT_EQ(log.find(plat::Utf8ToGbk("再次收到结束信号")), std::string::npos) << "one request taken for two";
    // Past its grace the forced end says so; the end's line, the exit's or the forced
    // end's (whichever came first), then says it took that long at least.
    if (log.find(plat::Utf8ToGbk("程序未在2500毫秒内退出")) != std::string::npos) {
      EXPECT_GE(std::max(exited, forced), 2500) << "called past its grace, the client was gone sooner";
    }
  }
}

// A SIGTERM while the pedometer holds its answer to a settings write, and it answers only
// 4 s after the forced end has begun: the client is still there all that while, its log
// having said why and that it waits for the write; the write is whole, no other begins,
// and then the client ends, the log saying it was forced and how long it took.
TEST(SessionEndLog, AWriteTheDeviceHoldsPastTheForcedEndIsWholeBeforeTheClientEnds) {
  ClientOnDisplay on;
  ASSERT_TRUE(on.Start(true)) << on.error;
  ASSERT_TRUE(WriteSettingsHeld(*on.display, on.Pedometer())) << "the write did not come: " << on.client.Status();
  ::kill(on.client.Pid(), SIGTERM);
  const std::string forced = plat::Utf8ToGbk("程序未在2500毫秒内退出(收到结束信号15)");
  ASSERT_TRUE(Within(kLong, [&] { return on.world.ClientLog().find(forced) != std::string::npos; }))
      << "no forced end: " << on.client.Status();
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_TRUE(on.client.Running()) << "the forced end cut the write: " << on.client.Status();
  on.Pedometer().Held().Release();
  EXPECT_TRUE(Within(kLong, [&] { return !on.client.Running(); })) << "still running once the write was done";
  EXPECT_EQ(on.client.Status(), "exit code 0");
  EXPECT_EQ(on.Orders(kSetInitData), 1);
  EXPECT_EQ(on.Orders(kSetPeriods), 0) << "a write begun after the forced end";
  const std::string log = on.world.ClientLog();
  const std::size_t said = log.find(forced), waits = log.find(plat::Utf8ToGbk("组设备指令正在写入，写完后结束进程")),
                    ended = log.find(plat::Utf8ToGbk("进程已强制结束(收到结束信号15)，用时"));
  EXPECT_LT(said, waits) << "the log does not say the end waits for the write";
  EXPECT_LT(waits, ended) << "the log does not say how the forced end ended";
  EXPECT_NE(ended, std::string::npos);
}

// A start while the running client, stopped (as a starved process), holds a settings
// write under way: the start does not end it, says so in the log and ends; the client,
// let go on, finishes the write whole and runs on.
TEST(SessionEndLog, AStartOverAClientInAWriteLeavesItToTheWrite) {
  ClientOnDisplay on;
  ASSERT_TRUE(on.Start(true)) << on.error;
  ASSERT_TRUE(WriteSettingsHeld(*on.display, on.Pedometer())) << "the write did not come: " << on.client.Status();
  ASSERT_EQ(::kill(on.client.Pid(), SIGSTOP), 0);
  // The second start's own clock runs: the world's is held with the device's answer.
  demo::ClientProcess second;
  ASSERT_TRUE(second.Start(TRELM_CLIENT, false, kTestTimeScale, "", true, on.error)) << on.error;
  EXPECT_TRUE(Within(kLong, [&] { return !second.Running(); })) << "the second start runs on";
  EXPECT_EQ(second.Status(), "exit code 0");
  EXPECT_NE(on.world.ClientLog().find(plat::Utf8ToGbk("正在写入设备，不结束它")), std::string::npos)
      << "the log does not say why";
  ::kill(on.client.Pid(), SIGCONT);
  EXPECT_TRUE(on.client.Running()) << "the running client was ended: " << on.client.Status();
  on.Pedometer().Held().Release();
  EXPECT_TRUE(Within(kLong, [&] { return on.Orders(kSetPeriods) > 0; })) << "the page's writes did not go on";
  EXPECT_EQ(on.Orders(kSetInitData), 1);
  EXPECT_TRUE(on.client.Running()) << on.client.Status();
}

INSTANTIATE_TEST_SUITE_P(Moments, SessionEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
