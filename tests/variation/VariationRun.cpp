#include "VariationRun.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AfterRoadSupport.h"
#include "FirmwareRun.h"
#include "ForcedEnd.h"
#include "CtrelmLogger.h"
#include "SettingsTestSupport.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "ZolviSelectUserDlg.h"
#include "ZolviSetAllDlg.h"
#include "ZolviSportPrescriptionDisplayDlg.h"
#include "ZolviTimeSettingDlg.h"
#include "SimpleTray.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/WallClock.h"
#include "testkit/sim/common/DeviceActivity.h"

namespace variation {
namespace {

using shelltest::at::FindControl;
using shelltest::at::Text;
using shelltest::ScriptedMainDlg;

// The workers whose end a road comes to rest with.
constexpr Worker kBusyWorkers[] = {Worker::OperationBegin, Worker::PreDataUpload,   Worker::DataUploading,
                                   Worker::DataReadingProgress, Worker::NetMonitor,  Worker::GetD3N4,
                                   Worker::ProGetRule,          Worker::TimeZoneInfoSet, Worker::BackUploaded,
                                   Worker::DropBlueTooth};

// Program time with nothing new to see after which a road has come to rest.
constexpr std::uint64_t kRestMs = 3000;
// How long a road may take before the run gives up on it (real time: the machine may be
// slow; the road's own waits are program time).
constexpr auto kRoadPatience = std::chrono::seconds(240);

HWND SettingsWindow() {
  HWND window = FindWindowW(nullptr, CZolviSetAllDlg::kTitle);
  return window && IsWindowVisible(window) ? window : nullptr;
}

// The main window's upload button.
constexpr UINT kUploadButton = 1007;

// The scale's choice of user, where it stands open.
HWND UserChoice() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid != GetCurrentProcessId() || !IsWindowVisible(h) ||
            !dynamic_cast<CZolviSelectUserDlg*>(CWnd::FromHandlePermanent(h)))
          return TRUE;
        *reinterpret_cast<HWND*>(lp) = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string ThisProgram() {
  char path[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("variation_tests");
}

}  // namespace

void VariationRun::SetUp() {
  RoadTest::SetUp();
  pcClock_.emplace();
  browser_.emplace(env_.Home());
  roadtest::ForgetEarlierDevices();
  // The HID nodes sit below a short folder of their own whatever TMPDIR is: a socket's
  // path holds 108 bytes at the most.
  char place[] = "/tmp/trelm-hid-XXXXXX";
  if (::mkdtemp(place)) hidPlaces_ = place;
}

void VariationRun::TearDown() {
  if (client_) client_->StopWatching();
  notices_.reset();
  transients_.reset();
  if (HasFailure() && played_) {
    // The client's whole log, its uploaded part included, beside the tests' pictures.
    std::string log = roadtest::WholeClientLog(env_);
    std::replace(log.begin(), log.end(), '\0', '\n');
    const std::string path = shelltest::PngPath("variation_" + std::to_string(plan_.seed) + ".trelm.log");
    std::ofstream(path, std::ios::binary) << plat::GbkToUtf8(log);
    std::printf("the client's log: %s\n", path.c_str());
    std::error_code ignored;
    const std::filesystem::path logs = shelltest::PngPath("variation_" + std::to_string(plan_.seed) + ".logs");
    std::filesystem::remove_all(logs, ignored);
    std::filesystem::copy(env_.LogFolder(), logs, std::filesystem::copy_options::recursive, ignored);
  }
  RoadTest::TearDown();
  firmware_.reset();
  for (Slot& s : slots_)
    if (s.device) s.device->SetTap(nullptr);
  world_.reset();
  slots_.clear();
  pcClock_.reset();
  if (!hidPlaces_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(hidPlaces_, ignored);
  }
}

void VariationRun::Broke(const std::string& what) {
  std::lock_guard guard(slotsLock_);
  runBroke_.push_back(what);
}

void VariationRun::Mark(const std::string& what) {
  char mark[40];
  std::snprintf(mark, sizeof mark, "variation mark %05zu ", marks_.size());
  marks_.push_back(mark);
  CtrelmLogger::Instance()->Log(3, "%s%s", mark, what.c_str());
}

std::vector<Port> VariationRun::Ports(const Plan& plan) {
  std::vector<Port> ports;
  for (std::size_t i = 0; i < plan.visits.size(); ++i) {
    // Each device its own port, unless it goes into the one the last device had.
    const int own = static_cast<int>(i) + 1;
    Port port{20u + static_cast<unsigned>(own), hidPlaces_.empty() ? std::string() : hidPlaces_ + "/node" + std::to_string(own)};
    if (plan.visits[i].samePort && i > 0) port = ports.back();
    ports.push_back(port);
  }
  return ports;
}

void VariationRun::Plug(int index) {
  Slot& slot = slots_[index];
  timeline_.Add({Event::Plugged, slot.device->Identity(), {}, 0, static_cast<long long>(slot.device->Orders())});
  {
    std::lock_guard guard(slotsLock_);
    slot.plugged = true;
    slot.present = true;
  }
  if (!slot.device->Plug()) Broke("device " + std::to_string(index + 1) + " could not be plugged in");
}

void VariationRun::PlugAndSee(int index) {
  // A user looks for the client to notice a device before deciding nothing happens with
  // it: a road judged at rest before the arrival came would have it taken off unseen, and
  // a node gone and back within one look at the present devices is no change.
  const bool arrives = !quitting_ && slots_[index].device->ArrivesOnPlug();
  const int changes = arrives ? Main().DeviceChangesHandled() : 0;
  Plug(index);
  if (arrives && !Main().WaitForDeviceChanges(changes + 1, 60000))
    Broke("the client never handled device " + std::to_string(index + 1) + "'s coming");
}

void VariationRun::AddPulled(VariedDevice& device, bool byWorld) {
  // A device the world pulls in the middle of a write keeps what it had taken: no client
  // can finish it, so the whole-write check leaves that write out. One the user takes off
  // once its road rested was in no write.
  const char* how = !byWorld ? kTakenOff : device.PrescriptionWhole() ? kPulled : kCutByItsGoing;
  timeline_.Add({Event::Pulled, device.Identity(), how, 0, static_cast<long long>(device.Orders())});
}

void VariationRun::Fired(int index, Planned kind, const std::string& what) {
  timeline_.Add({Event::Fired, slots_[index].device->Identity(), what, 0, static_cast<long long>(kind)});
}

int VariationRun::PullByWorld(int index) {
  Slot& slot = slots_[index];
  // While the client ends, nobody sees the devices change.
  const bool seen = !quitting_;
  const int changes = seen ? Main().DeviceChangesHandled() : 0;
  slot.device->Pull();
  AddPulled(*slot.device, true);
  bool next = false, left = false;
  {
    std::lock_guard guard(slotsLock_);
    slot.pulled = true;
    // Behind the adapter the device leaves its reach; the adapter stays plugged in.
    left = slot.present && slot.device->RouteOf() != Route::Adapter;
    slot.present = slot.device->RouteOf() == Route::Adapter;
    next = slot.visit.nextAtOnce && index + 1 < static_cast<int>(slots_.size()) && !slots_[index + 1].plugged;
  }
  // A PC gives the port to the next device only once the last one's removal has come
  // through: a node gone and back within one look at the present devices is no change.
  if (seen && next && left && slots_[index + 1].visit.samePort) Main().WaitForDeviceChanges(changes + 1, 10000);
  if (next) Plug(index + 1);
  return (left ? 1 : 0) + (next ? 1 : 0);
}

void VariationRun::UserTakesOff(int index) {
  Slot& slot = slots_[index];
  const int changes = Main().DeviceChangesHandled();
  bool present = false;
  {
    std::lock_guard guard(slotsLock_);
    present = slot.present;
    slot.present = false;
  }
  slot.device->TakeOff();
  AddPulled(*slot.device, false);
  // A person lets the client see a device go before plugging the next one in (the world's
  // quick swaps are the plan's "plugged the same moment").
  if (present && !Main().WaitForDeviceChanges(changes + 1, 60000))
    Broke("the client never handled device " + std::to_string(index + 1) + "'s going");
}

void VariationRun::Sample(int index, long long order, bool byWorld) {
  VariedDevice& device = *slots_[static_cast<std::size_t>(index)].device;
  Held now;
  now.device = device.Identity();
  now.order = order;
  now.settings = device.Settings();
  now.clock = device.ClockSeconds();
  now.trueSeconds = static_cast<std::int64_t>(std::time(nullptr));
  now.byWorld = byWorld;
  std::lock_guard guard(heldLock_);
  const auto last = lastHeld_.find(now.device);
  if (last != lastHeld_.end() && last->second.settings == now.settings && last->second.clock == now.clock) return;
  lastHeld_[now.device] = now;
  held_.push_back(now);
}

void VariationRun::OnOrder(int index, int order, int command, const std::vector<std::uint8_t>& data) {
  Slot& slot = slots_[index];
  // What the orders before this one left in the device, before this one acts.
  Sample(index, order);
  bool pull = false, closePage = false, alongside = false, press = false, logOut = false, quit = false;
  bool toTray = false, fromTray = false, date = false, zone = false, page = false;
  ClockKind clock = ClockKind::None;
  {
    std::lock_guard guard(slotsLock_);
    slot.ordersSeen = order + 1;
    talkedTo_ = index;
    if (slot.retry) {
      // A user's retry: the world varies nothing more.
    } else {
      const Visit& v = slot.visit;
      if (!slot.pulled && !slot.selfPull) {
        pull = (v.pull == PullAt::Reading && order == v.pullOrder) ||
               (v.pull == PullAt::AfterUpload && slot.uploadOrder >= 0 && order == slot.uploadOrder + v.pullOrder);
      }
      if (order == v.clockOrder) clock = v.clock;
      date = order == v.dateOrder;
      zone = order == v.zoneOrder;
      alongside = order == v.alongsideOrder && index + 1 < static_cast<int>(slots_.size()) && !slots_[index + 1].plugged;
      press = order == v.uploadPressOrder;
      logOut = order == v.logOutOrder;
      quit = order == v.quitOrder;
      toTray = order == v.trayCloseOrder;
      page = order == v.pageButtonOrder;
      if (order == v.reLoginOrder && !slot.reLoginQueued) {
        reLoginDue_.push_back(index);
        slot.reLoginQueued = true;
      }
      if (toTray) slot.trayBackOrder = order + 1 + v.trayBackAfter;
    }
    if (order == slot.trayBackOrder) {
      fromTray = true;
      slot.trayBackOrder = -1;
    }
    if (quitting_) {
      // The client is ending and gets started again: what the user does in its windows
      // waits for the next order the new client sends.
      if (press) slot.visit.uploadPressOrder = order + 1;
      if (logOut) slot.visit.logOutOrder = order + 1;
      if (page) slot.visit.pageButtonOrder = order + 1;
      if (toTray) {
        slot.visit.trayCloseOrder = order + 1;
        slot.trayBackOrder = -1;  // set again when the window goes to the tray
      } else if (fromTray) {
        slot.trayBackOrder = order + 1;
      }
      press = logOut = toTray = fromTray = page = false;
    }
    if (slot.updatePressed && slot.device->PrescriptionPart(command, data)) {
      const int part = slot.partsSeen++;
      closePage = part == slot.visit.pageCloseOrder && !slot.pageClosed && !slot.retry;
      slot.pageClosed = slot.pageClosed || closePage;
      pull = pull || (slot.visit.pull == PullAt::PageWrite && part == slot.visit.pullOrder && !slot.pulled && !slot.retry);
    }
  }
  FirmwareOrder(index, command);
  // On the device's thread: the device is busy meanwhile, so a paced program clock waits.
  if (clock != ClockKind::None) {
    const std::string what = std::string(clock == ClockKind::Pc ? "the PC's" : "its") + " clock steps " +
                             std::to_string(slot.visit.clockStepMs) + " ms at its order " + std::to_string(order);
    Fired(index, Planned::ClockStep, what);
  }
  if (clock == ClockKind::Pc) plat::StepClock(slot.visit.clockStepMs);
  if (clock == ClockKind::Device) {
    slot.device->StepClock(slot.visit.clockStepMs);
    Sample(index, order, true);
  }
  if (date) {
    Fired(index, Planned::DateSet,
          "the PC's date is set " + std::to_string(slot.visit.dateStepMs) + " ms at its order " + std::to_string(order));
    plat::StepWallClock(slot.visit.dateStepMs);
  }
  if (zone) {
    Fired(index, Planned::ZoneChange, "the PC's time zone becomes " + slot.visit.zone + " at its order " + std::to_string(order));
    plat::SetTimeZone(slot.visit.zone);
  }
  if (closePage) {
    Fired(index, Planned::PageClose, "the user closes the page at the write's order " + std::to_string(slot.visit.pageCloseOrder));
    // The user closes the page the moment this order of the write reaches the device.
    HWND window = SettingsWindow();
    if (window) {
      PostMessageW(window, WM_CLOSE, 0, 0);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (IsWindow(window) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (press) {
    Fired(index, Planned::UploadPressed, "the user presses the upload button at its order " + std::to_string(order));
    // The window this client shows: the run may start another client before it runs.
    client_->PostToUiThread([&main = Main()] { main.CTrelm_NewDlg::OnPageButton(kUploadButton); });
  }
  if (toTray) {
    Fired(index, Planned::TrayClose, "the user closes the main window to the tray at its order " + std::to_string(order));
    inTray_ = true;
    PostMessageW(client_->MainHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  if (fromTray && inTray_) BackFromTray();
  if (quit) {
    // The run ends the client from its own thread, which then starts it again.
    Fired(index, Planned::Quit, "the user ends the client at its order " + std::to_string(order));
    quitting_ = true;
  }
  if (logOut) {
    Fired(index, Planned::LogOut, "the user clicks 退出 at its order " + std::to_string(order));
    client_->PostToUiThread([&main = Main()] { main.OnLoginLinkClicked(); });
  }
  if (page) ClickPage(index);
  if (alongside) {
    Fired(index, Planned::PlugAlongside, "device " + std::to_string(index + 2) + " plugged in beside it at its order " +
                                             std::to_string(order));
    Plug(index + 1);
  }
  if (pull) {
    const Planned kind = slot.visit.pull == PullAt::Reading     ? Planned::PullReading
                         : slot.visit.pull == PullAt::PageWrite ? Planned::PullPageWrite
                                                                : Planned::PullAfterUpload;
    Fired(index, kind, "pulled at its order " + std::to_string(order));
    PullByWorld(index);
  }
}

void VariationRun::OnServiceCall(int identity, PullAt call) {
  int index = -1;
  bool armSelf = false;
  int selfAt = 0;
  {
    std::lock_guard guard(slotsLock_);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      Slot& s = slots_[i];
      // A log upload names no device: one plugged in then is pulled, the one whose road
      // it ends (the client's last talk) before any other, so each that waits for one
      // meets its own.
      if (call == PullAt::LogUpload && s.visit.pull == call && s.present && !s.pulled && !s.retry &&
          (index < 0 || static_cast<int>(i) == talkedTo_))
        index = static_cast<int>(i);
      if (s.device->Identity() != identity || s.retry) continue;
      if (call == PullAt::Upload && s.uploadOrder < 0) {
        s.uploadOrder = s.ordersSeen;
        // The adapter's own fault counts its orders from now.
        armSelf = s.selfPull && s.visit.pull == PullAt::AfterUpload && !s.pulled;
        selfAt = s.visit.pullOrder;
      }
      if (s.visit.pull == call && !s.pulled) index = static_cast<int>(i);
    }
  }
  if (armSelf) slots_[static_cast<std::size_t>(identity - 1)].device->ArmSelfPull(selfAt);
  if (index < 0) return;
  const bool seen = !quitting_;
  const int changes = seen ? Main().DeviceChangesHandled() : 0;
  int coming = 0;
  {
    // The service takes the call the moment the device goes (and the next is plugged).
    plat::ClockHold hold;
    switch (call) {
      case PullAt::BindQuery: Fired(index, Planned::PullBindQuery, "pulled as the service takes its bind query"); break;
      case PullAt::Upload: Fired(index, Planned::PullUpload, "pulled as the service takes its upload"); break;
      default: Fired(index, Planned::PullLogUpload, "pulled as the service takes a log upload"); break;
    }
    coming = PullByWorld(index);
  }
  // Its answer comes once the client has seen the devices change: the next device's road
  // has begun when the client hears of the call it made for the one that left.
  if (seen) Main().WaitForDeviceChanges(changes + coming, 20000);
}

void VariationRun::StartRoadClient(bool loggedIn) {
  StartClient(loggedIn, [this](ScriptedMainDlg& w) {
    w.realAfterUpload = true;
    if (firmware_) {
      w.realFirmwareCheck = [this] { return FirmwareCheckIsReal(); };
      w.realWorkers.insert({Worker::DownLoadFirmware, Worker::FirmwareUpdate});
      // A flash a kill left is finished at the start.
      if (firmware_->flashEnd != FlashEnd::None) w.realWorkers.insert(Worker::FirmwareFinish);
    }
    w.useRealDialogs = true;
    // Asked to log in again (a device that left before it was told apart logs the user
    // out, a bind answer names another account), the user does.
    w.loginResult = 0;
    w.logIn = [this](ScriptedMainDlg& again) {
      LogInto(again);
      ++scriptedLogins_;
      timeline_.Add({Event::WorldStep, 0, kLoggedInByScript});
    };
    // The client holds a login from the moment a dialog ends with one: a road that asked for
    // one while the user's dialog stood reads its records once its own dialog has.
    w.loginDialogEnded = [this](INT_PTR result) {
      if (result == 0) timeline_.Add({Event::LoginTaken});
    };
    // The clock step of the road whose upload went last.
    w.timeZoneOffered = [this](bool clockWritten) {
      const std::vector<ServiceWorld::Upload> uploads = world_->AcceptedUploads();
      if (!clockWritten && !uploads.empty()) timeline_.Add({Event::ClockLeftOut, uploads.back().identity});
    };
  });
  settingstest::SkipFadeIn(*client_);
  transients_ = std::make_unique<shelltest::ClockHoldAtDialogs>(*client_, [](HWND h) {
    static const auto clockNotice = shelltest::NoticeShowing({L"设备时间错误，已校正。"});
    return clockNotice(h) || dynamic_cast<CZolviSelectUserDlg*>(CWnd::FromHandlePermanent(h)) != nullptr;
  });
  notices_ = std::make_unique<NoticeWatch>(*client_, timeline_);
}

void VariationRun::EndClient(const std::function<void()>& asked) {
  if (client_) client_->StopWatching();
  notices_.reset();
  transients_.reset();
  if (!client_ || client_->Ended()) return;
  // Program time stands while the client ends, so however slowly the machine runs its end,
  // only what it waits for on purpose counts: where it keeps still for a second of real
  // time, its waits are let on by a quarter of a second, once the devices are quiet.
  std::int64_t waited = 0;
  {
    const plat::ClockHold hold;
    PostMessageW(client_->Shadow().m_hWnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    if (asked) asked();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
      const auto look = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (!client_->Ended() && std::chrono::steady_clock::now() < look)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (client_->Ended() || std::chrono::steady_clock::now() > limit || waited >= 60000) break;
      const auto quietBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!sim::DevicesQuiet() && std::chrono::steady_clock::now() < quietBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      plat::StepClock(250);
      waited += 250;
    }
  }
  if (!client_->Ended()) Broke("the client did not end when asked to, after " + std::to_string(waited) + " ms of program time");
  timeline_.Add({Event::ClientEnded, 0, std::to_string(waited), 0, waited});
  FirmwareAtClientEnd();
  client_->Exit();
}

void VariationRun::RestartClient(bool loggedIn, const std::function<void()>& asked) {
  EndClient(asked);
  client_.reset();
  FirmwareWhileEnded();
  // A program started anew knows no device yet.
  roadtest::ForgetEarlierDevices();
  lastSeenNotice_ = nullptr;
  StartRoadClient(loggedIn);
  {
    std::lock_guard guard(slotsLock_);
    for (Slot& s : slots_) s.trayBackOrder = -1;
  }
  inTray_ = false;
  quitting_ = false;
}

void VariationRun::BackFromTray() {
  timeline_.Add({Event::WorldStep, 0, "the user clicks the tray icon: the main window comes back"});
  inTray_ = false;
  PostMessageW(client_->Shadow().m_hWnd, CSimpleTray::kCallbackMessage, CSimpleTray::kIconId, WM_LBUTTONDOWN);
}

bool VariationRun::Quiet() {
  bool busy = false;
  client_->OnUiThread([&] {
    ScriptedMainDlg& w = Main();
    for (Worker k : kBusyWorkers) busy = busy || CTrelm_NewDlg::IsRunning(w.WorkerHandle(k));
    busy = busy || !w.m_roadStarts.Idle() || w.LogUploadBusy();
    // A device the adapter's scan has chosen and is linking: its road is still to come.
    busy = busy || (w.m_iBlueToothDeviceIndex.load() >= 0 && theApp.m_bBlueToothConnected.load() == 0);
  });
  return !busy && !FirmwareBusy() && !OthersOpen();
}

bool VariationRun::OthersOpen() { return !roadtest::OpenNoticesNow().empty() || SettingsWindow() || UserChoice(); }

bool VariationRun::AnswerOthers() { return AnswerNotices() | DriveSettingsPage() | AnswerUserChoice(); }

bool VariationRun::AnswerUserChoice() {
  HWND choice = UserChoice();
  if (!choice || !roadtest::OpenNoticesNow().empty()) return false;
  // The user takes the first user the scale offers.
  shelltest::at::WaitIdle(choice);
  shelltest::ClockHoldAtDialogs::Seen(choice);
  HWND ok = FindControl(choice, CZolviSelectUserDlg::IDC_OK);
  if (ok) PostMessageW(ok, BM_CLICK, 0, 0);
  shelltest::at::WaitForWindowGone(choice, 20000);
  return true;
}

bool VariationRun::AnswerNotices() {
  const std::vector<HWND> open = roadtest::OpenNoticesNow();
  if (open.empty()) {
    lastSeenNotice_ = nullptr;
    return false;
  }
  // A user answers what has come to rest: the newest, seen on two looks in a row.
  HWND newest = open.back();
  if (newest != lastSeenNotice_) {
    lastSeenNotice_ = newest;
    return true;
  }
  shelltest::at::WaitIdle(newest);
  // The user pulls the device whose road shows it before answering.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    bool pull = false;
    {
      std::lock_guard guard(slotsLock_);
      const Slot& s = slots_[i];
      pull = s.visit.pull == PullAt::Notice && s.present && !s.pulled && !s.retry;
    }
    if (pull) {
      Fired(static_cast<int>(i), Planned::PullNotice, "pulled while a notice stands open");
      PullByWorld(static_cast<int>(i));
    }
  }
  shelltest::ClockHoldAtDialogs::Seen(newest);
  HWND label = FindControl(newest, 1015);
  if (label && Text(label) == L"处方更新成功") {
    // The page of the device whose update the user pressed last.
    if (lastPressed_) prescriptionNotices_.push_back(lastPressed_);
  }
  HWND press = FindControl(newest, 1037);
  HWND other = FindControl(newest, 1036);
  if (press && IsWindowVisible(press) && other && IsWindowVisible(other)) {
    // A question: the user of a road that answers no does so once.
    // It is the road of the device the client talked to last: a device plugged as the
    // visit's own was pulled has a road of its own before the visit comes to rest.
    bool no = false;
    int road = -1;
    {
      std::lock_guard guard(slotsLock_);
      road = talkedTo_ >= 0 ? talkedTo_ : current_;
      if (road >= 0) {
        Slot& s = slots_[static_cast<std::size_t>(road)];
        no = s.visit.answersNo && !s.answeredNo && !s.retry;
        s.answeredNo = s.answeredNo || no;
      }
    }
    if (no) {
      HWND asked = FindControl(newest, 1015);
      Fired(road, Planned::AnswerNo, "the user answers no to: " + plat::WideToUtf8(asked ? Text(asked) : std::wstring()));
      press = other;
    }
  }
  if (!press || !IsWindowVisible(press)) press = FindControl(newest, 1036);
  if (press && IsWindowVisible(press))
    PostMessageW(press, BM_CLICK, 0, 0);
  else
    PostMessageW(newest, WM_CLOSE, 0, 0);
  shelltest::at::WaitForWindowGone(newest, 20000);
  lastSeenNotice_ = nullptr;
  return true;
}

bool VariationRun::DriveSettingsPage() {
  HWND window = SettingsWindow();
  if (!window || !roadtest::OpenNoticesNow().empty()) return false;
  // The page writes into the device whose records went up last.
  const std::vector<ServiceWorld::Upload> uploads = world_->AcceptedUploads();
  if (uploads.empty()) return false;
  const int identity = uploads.back().identity;
  Slot* slot = nullptr;
  for (Slot& s : slots_)
    if (s.device->Identity() == identity) slot = &s;
  if (!slot) return false;
  if (!slot->pagePressed) {
    settingstest::WaitOpaque(window);
    HWND page = settingstest::TabPage(FindControl(window, CZolviSetAllDlg::IDC_TAB), 0);
    if (!page) return false;
    if (dynamic_cast<CZolviTimeSettingDlg*>(CWnd::FromHandlePermanent(page))) {
      // The client asks about the PC's zone, which is not the account's: the user leaves it.
      timeline_.Add({Event::WorldStep, identity, kTimePageClosed});
      PostMessageW(window, WM_CLOSE, 0, 0);
      shelltest::at::WaitForWindowGone(window, 20000);
      return true;
    }
    // A dialog standing over the page (the login dialog of a re-login) takes the click,
    // or has disabled the page: the user presses once it has gone.
    if (!shelltest::at::Reachable(GetDlgItem(page, CZolviSportPrescriptionDisplayDlg::IDC_UPDATE))) return false;
    {
      std::lock_guard guard(slotsLock_);
      slot->updatePressed = true;
      slot->pagePressed = true;
      slot->partsSeen = 0;
    }
    slot->pressedAtMs = plat::ProgramMilliseconds();
    lastPressed_ = slot->device->Identity();
    if (!slot->retry) Fired(static_cast<int>(slot - slots_.data()), Planned::PrescriptionPage, "the user presses the page's update");
    settingstest::ClickButton(page, CZolviSportPrescriptionDisplayDlg::IDC_UPDATE);
    return true;
  }
  // The update has ended and the page stands with its outcome: the user closes it.
  if (CZolviSportPrescriptionDisplayDlg::g_bPrescriptionUpdateBusy.load() == 0 &&
      plat::ProgramMilliseconds() > slot->pressedAtMs + 2000) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    shelltest::at::WaitForWindowGone(window, 20000);
    return true;
  }
  return false;
}

void VariationRun::WaitForRest(const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + kRoadPatience;
  std::vector<std::size_t> last;
  std::uint64_t changedAt = plat::ProgramMilliseconds();
  for (;;) {
    if (quitting_) RestartClient();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      Slot& s = slots_[i];
      bool left = false;
      {
        std::lock_guard guard(slotsLock_);
        left = s.selfPull && !s.pulled && s.plugged && !s.retry && s.device->LeftByItself();
      }
      if (left) {
        Fired(static_cast<int>(i), s.visit.pull == PullAt::Reading ? Planned::PullReading : Planned::PullAfterUpload,
              "out of the adapter's reach by the adapter's own fault");
        PullByWorld(static_cast<int>(i));
      }
    }
    WatchFirmware();
    const bool acted = AnswerOthers() | LogInAgainIfDue() | AnswerFirmwareOffer();
    std::vector<std::size_t> now = {client_->Main().Codes().size(), static_cast<std::size_t>(world_->Calls()),
                                    timeline_.All().size()};
    for (Slot& s : slots_) now.push_back(s.device->Orders());
    if (acted || now != last) {
      last = now;
      changedAt = plat::ProgramMilliseconds();
    } else if (plat::ProgramMilliseconds() >= changedAt + kRestMs && Quiet()) {
      // A user whose window is in the tray brings it back once the road has come to rest,
      // and logs in again where the road rested before the order drawn for it.
      const bool reLogin = QueueLateReLogins();
      if (!inTray_ && !reLogin) return;
      if (inTray_) BackFromTray();
      changedAt = plat::ProgramMilliseconds();
    }
    if (std::chrono::steady_clock::now() > deadline) {
      std::string seen;
      for (std::size_t v : now) seen += " " + std::to_string(v);
      Broke(std::string("the client did not come to rest after ") + what + "; " + RoadStandsAt() +
            "; quiet: " + (Quiet() ? "yes" : "no") + ", clock holds: " + std::to_string(plat::ClockHolds()) +
            ", devices quiet: " + (sim::DevicesQuiet() ? "yes" : "no") + ", program ms " +
            std::to_string(plat::ProgramMilliseconds()) + ", last change at " + std::to_string(changedAt) +
            ", codes, calls, events and orders:" + seen);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void VariationRun::Disconnect(int index) {
  Slot& slot = slots_[index];
  HWND button = nullptr;
  client_->OnUiThread([&] {
    ScriptedMainDlg& w = Main();
    if (theApp.m_bBlueToothConnected.load() == 1 && w.m_pTopButtonDlg && w.m_pTopButtonDlg->IsWindowVisible())
      button = ::GetDlgItem(w.m_pTopButtonDlg->m_hWnd, CTopButtonDlg::IDC_DISCONNECT);
  });
  if (!button) return;  // its road left nothing linked to let go
  Mark("the user presses 断开设备 for device " + std::to_string(index + 1));
  Fired(index, Planned::Disconnect, "the user presses 断开设备");
  shelltest::at::Click(button);
  WaitForRest("the user's 断开设备");
  timeline_.Add({Event::LetGo, slot.device->Identity(), {}, 0, static_cast<long long>(slot.device->Orders())});
  // The device stays in reach while its signal comes and goes, scan after scan (a scan
  // that links it again ends them).
  const int scans = slot.device->Scans() + static_cast<int>(slot.visit.strengths.size()) + 3;
  const auto deadline = std::chrono::steady_clock::now() + kRoadPatience;
  while (slot.device->Scans() < scans && !slot.device->Linked() && std::chrono::steady_clock::now() < deadline) {
    AnswerNotices();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  WaitForRest("the scans after the user's 断开设备");
}

void VariationRun::UiAnsweredLate(const std::string& what) { timeline_.Add({Event::ProbeLate, 0, what}); }

bool VariationRun::HasAcceptedUpload(int identity) const {
  for (const ServiceWorld::Upload& u : world_->AcceptedUploads())
    if (u.identity == identity) return true;
  return false;
}

void VariationRun::FinalLogUpload() {
  world_->Disarm();
  const auto upload = [&] {
    client_->OnUiThread([&] {
      LRESULT failure = 0;
      Main().StartLogUpload(true, &failure);
    });
    if (!roadtest::WaitForAfterUpload(*client_)) Broke("the last log upload did not end");
  };
  if (plan_.lastLogFailure != Failure::None) {
    // It fails; the next road's sends its lines again.
    world_->FailNextOf("strLogCommit_service", plan_.lastLogFailure);
    upload();
  }
  // As the end of the next road would: the service answers it.
  upload();
}

void VariationRun::Play(const Plan& plan) {
  const std::vector<std::string> broken = PlayAndCheck(plan);
  if (!broken.empty()) ADD_FAILURE() << "seed " << plan.seed << " broke what must hold (above)";
}

std::vector<std::string> VariationRun::PlayAndCheck(const Plan& plan) {
  plan_ = plan;
  played_ = true;
  OnForcedEnd("seed " + std::to_string(plan.seed) + " broke what must hold:",
              "its plan:\n" + Describe(plan) + "replay: TRELM_SEED=" + std::to_string(plan.seed) + " " + ThisProgram() +
                  "\nthe client's log (left where it was): " + env_.LogFolder().string());
  std::printf("%s", Describe(plan).c_str());
  std::fflush(stdout);
  plat::SetTimeScale(0.25);
  PaceDevices();
  world_ = std::make_unique<ServiceWorld>(env_, timeline_, plan.failures);
  const std::vector<Port> ports = Ports(plan);
  for (std::size_t i = 0; i < plan.visits.size(); ++i) {
    Slot slot;
    slot.visit = plan.visits[i];
    slot.port = ports[i];
    const int identity = static_cast<int>(i) + 1;
    slot.device = VariedDevice::Make(slot.visit.route, identity, slot.visit, slot.port);
    if (IsPedometer(slot.visit.route))
      world_->AddDevice(identity, slot.device->BindAnswer(), slot.visit.newPrescription, !slot.visit.unbound);
    // The other pedometer of its model in reach: known to the service, bound, nothing new.
    if (slot.visit.twin) world_->AddDevice(identity + kTwinOffset, slot.device->BindAnswer(), false);
    else
      world_->AddHealthDevice(identity, slot.visit.route);
    slot.selfPull = slot.device->PullsItself() &&
                    (slot.visit.pull == PullAt::Reading || slot.visit.pull == PullAt::AfterUpload);
    if (slot.selfPull && slot.visit.pull == PullAt::Reading) slot.device->ArmSelfPull(slot.visit.pullOrder);
    slots_.push_back(std::move(slot));
  }
  // Every order counted from each device's first plug, whoever plugs it.
  for (std::size_t i = 0; i < slots_.size(); ++i)
    slots_[i].device->SetTap([this, i](int order, int command, const std::vector<std::uint8_t>& data) {
      OnOrder(static_cast<int>(i), order, command, data);
    });
  world_->OnDeviceCall([this](int identity, PullAt call) { OnServiceCall(identity, call); });
  SetUpFirmware(plan);

  StartRoadClient();
  if (plan.loginQuit != LoginQuit::None) QuitInLoginDialog();
  if (plan.login) LogInByQrCode();

  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const int index = static_cast<int>(i);
    Mark("device " + std::to_string(index + 1) + ": " + RouteName(slots_[i].visit.route));
    // The world may have plugged it in already, or pull it, from a device's or the
    // service's thread.
    auto flag = [&](bool Slot::*member) {
      std::lock_guard guard(slotsLock_);
      return slots_[i].*member;
    };
    {
      std::lock_guard guard(slotsLock_);
      current_ = index;
    }
    if (!flag(&Slot::plugged)) PlugAndSee(index);
    WaitForRest("a device's road");
    timeline_.Add({Event::Rest, index + 1, {}, 0, static_cast<long long>(slots_[i].device->Orders())});
    PageAgain(index);
    FirmwareAfterRoad(index);
    if (slots_[i].visit.disconnect && !flag(&Slot::pulled)) Disconnect(index);
    UserTakesOff(index);
    FirmwareTakenOff(index);
  }
  {
    std::lock_guard guard(slotsLock_);
    current_ = -1;
  }
  // The user plugs in again each device whose records the service does not have, as
  // often as failing calls may have cost it a road.
  const int rounds = 2 + static_cast<int>(plan.failures.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      Slot& slot = slots_[i];
      if (HasAcceptedUpload(slot.device->Identity())) continue;
      {
        std::lock_guard guard(slotsLock_);
        slot.retry = true;
        slot.pagePressed = false;
      }
      Mark("the user plugs device " + std::to_string(i + 1) + " in again");
      PlugAndSee(static_cast<int>(i));
      WaitForRest("a retry's road");
      FirmwareCheckAgain(static_cast<int>(i));
      UserTakesOff(static_cast<int>(i));
      FirmwareTakenOff(static_cast<int>(i));
    }
  }
  WaitForRest("the last device was taken off");
  FinalLogUpload();
  // The session ends: the client goes within its time.
  EndClient();

  std::string calls;
  const std::vector<std::string> names = world_->CallNames();
  for (std::size_t i = 0; i < names.size(); ++i) calls += " " + std::to_string(i) + ":" + names[i];
  std::printf("the service's calls:%s\n", calls.c_str());
  for (Slot& s : slots_) {
    std::printf("device %d took %zu orders, %d before its first upload\n", s.device->Identity(), s.device->Orders(),
                s.uploadOrder);
    for (const VariedDevice::InReach& near : s.device->InReachDevices())
      if (near.identity != s.device->Identity())
        std::printf("device %d, near device %d, took %zu orders\n", near.identity, s.device->Identity(), near.orders);
  }
  // The checks read dates in the zone the session began with: the client cuts the days it
  // sends at a date that its zone moves, and no zone cuts later than China's.
  pcClock_.reset();
  RunRecord run;
  run.plan = &plan;
  run.events = timeline_.All();
  for (Slot& s : slots_) run.devices.push_back(s.device.get());
  run.uploads = world_->AcceptedUploads();
  run.logs = world_->AcceptedLogs();
  run.told = world_->PrescriptionsTold();
  run.bound = world_->Binds();
  run.marks = marks_;
  run.prescriptionNotices = prescriptionNotices_;
  run.calls = world_->Calls();
  run.endedAt = static_cast<std::int64_t>(std::time(nullptr));
  for (std::size_t i = 0; i < slots_.size(); ++i) Sample(static_cast<int>(i), -1);
  {
    std::lock_guard guard(heldLock_);
    run.held = held_;
  }
  const Tally tally = TallyOf(run);
  std::printf("%s\n", TallyLine(tally).c_str());
  for (const std::string& why : tally.why) std::printf("variation cut short: %s\n", why.c_str());
  std::vector<std::string> broken = Violations(run);
  {
    std::lock_guard guard(slotsLock_);
    broken.insert(broken.begin(), runBroke_.begin(), runBroke_.end());
  }
  if (broken.empty()) return broken;
  std::string lines;
  for (const std::string& b : broken) lines += "  - " + b + "\n";
  std::string timeline;
  for (const Event& e : run.events)
    timeline += "    " + std::to_string(e.programMs) + " ms: " + EventName(e.kind) +
                (e.device ? " device " + std::to_string(e.device) : std::string()) + " " + e.text + "\n";
  std::printf("seed %llu broke what must hold:\n%sits plan:\n%swhat happened:\n%sreplay: TRELM_SEED=%llu %s\n",
              static_cast<unsigned long long>(plan.seed), lines.c_str(), Describe(plan).c_str(), timeline.c_str(),
              static_cast<unsigned long long>(plan.seed), ThisProgram().c_str());
  std::fflush(stdout);
  return broken;
}

}  // namespace variation
