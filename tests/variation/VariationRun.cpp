#include "VariationRun.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AfterRoadSupport.h"
#include "CtrelmLogger.h"
#include "SettingsTestSupport.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "ZolviSelectUserDlg.h"
#include "ZolviSetAllDlg.h"
#include "ZolviSportPrescriptionDisplayDlg.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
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

std::string ThisProgram() {
  char path[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("variation_tests");
}

}  // namespace

void VariationRun::SetUp() {
  RoadTest::SetUp();
  roadtest::ForgetEarlierDevices();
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
  for (Slot& s : slots_)
    if (s.device) s.device->SetTap(nullptr);
  world_.reset();
  slots_.clear();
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

void VariationRun::AddPulled(VariedDevice& device) {
  // A device that leaves in the middle of a write keeps what it had taken: no client can
  // finish it, so the whole-write check leaves that device out.
  const std::string cut = device.PrescriptionWhole() ? "" : kCutByItsGoing;
  timeline_.Add({Event::Pulled, device.Identity(), cut, 0, static_cast<long long>(device.Orders())});
}

int VariationRun::PullByWorld(int index) {
  Slot& slot = slots_[index];
  slot.device->Pull();
  AddPulled(*slot.device);
  bool next = false, left = false;
  {
    std::lock_guard guard(slotsLock_);
    slot.pulled = true;
    // Behind the adapter the device leaves its reach; the adapter stays plugged in.
    left = slot.present && slot.device->RouteOf() != Route::Adapter;
    slot.present = slot.device->RouteOf() == Route::Adapter;
    next = slot.visit.nextAtOnce && index + 1 < static_cast<int>(slots_.size()) && !slots_[index + 1].plugged;
  }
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
  AddPulled(*slot.device);
  // A person lets the client see a device go before plugging the next one in (the world's
  // quick swaps are the plan's "plugged the same moment").
  if (present && !Main().WaitForDeviceChanges(changes + 1, 60000))
    Broke("the client never handled device " + std::to_string(index + 1) + "'s going");
}

void VariationRun::ArmTap(int index) {
  Slot& slot = slots_[index];
  if (slot.visit.pull == PullAt::Order && slot.device->PullsItselfAt(slot.visit.pullOrder)) {
    std::lock_guard guard(slotsLock_);
    slot.visit.pull = PullAt::Never;  // the adapter's own fault pulls it; the run watches for it
    slot.byItself = true;
  }
  slot.device->SetTap([this, index](int order, int command, const std::vector<std::uint8_t>& data) {
    OnOrder(index, order, command, data);
  });
}

void VariationRun::OnOrder(int index, int order, int command, const std::vector<std::uint8_t>& data) {
  Slot& slot = slots_[index];
  bool pull = false, closePage = false;
  ClockKind clock = ClockKind::None;
  {
    std::lock_guard guard(slotsLock_);
    if (slot.retry) {
      // A user's retry: the world varies nothing more.
    } else {
      pull = slot.visit.pull == PullAt::Order && order == slot.visit.pullOrder && !slot.pulled;
      if (order == slot.visit.clockOrder) clock = slot.visit.clock;
    }
    if (slot.updatePressed && slot.device->PrescriptionPart(command, data)) {
      closePage = slot.partsSeen++ == slot.visit.pageCloseOrder && !slot.pageClosed && !slot.retry;
      slot.pageClosed = slot.pageClosed || closePage;
    }
  }
  // On the device's thread: the device is busy meanwhile, so a paced program clock waits.
  if (clock != ClockKind::None)
    timeline_.Add({Event::WorldStep, slot.device->Identity(),
                   std::string(clock == ClockKind::Pc ? "the PC's" : "its") + " clock steps " +
                       std::to_string(slot.visit.clockStepMs) + " ms at its order " + std::to_string(order)});
  if (clock == ClockKind::Pc) plat::StepClock(slot.visit.clockStepMs);
  if (clock == ClockKind::Device) slot.device->StepClock(slot.visit.clockStepMs);
  if (closePage) {
    timeline_.Add({Event::WorldStep, slot.device->Identity(),
                   "the user closes the page at the write's order " + std::to_string(slot.visit.pageCloseOrder)});
    // The user closes the page the moment this order of the write reaches the device.
    HWND window = SettingsWindow();
    if (window) {
      PostMessageW(window, WM_CLOSE, 0, 0);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (IsWindow(window) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (pull) PullByWorld(index);
}

void VariationRun::OnServiceCall(int identity, PullAt call) {
  int index = -1;
  {
    std::lock_guard guard(slotsLock_);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      Slot& s = slots_[i];
      if (s.device->Identity() == identity && call == PullAt::Upload && !s.ordersAtUpload) s.ordersAtUpload = s.device->Orders();
      if (s.device->Identity() == identity && s.visit.pull == call && !s.pulled && !s.retry) index = static_cast<int>(i);
    }
  }
  if (index < 0) return;
  const int changes = Main().DeviceChangesHandled();
  int coming = 0;
  {
    // The service takes the call the moment the device goes (and the next is plugged).
    plat::ClockHold hold;
    coming = PullByWorld(index);
  }
  // Its answer comes once the client has seen the devices change: the next device's road
  // has begun when the client hears of the call it made for the one that left.
  Main().WaitForDeviceChanges(changes + coming, 20000);
}

bool VariationRun::Quiet() {
  bool busy = false;
  client_->OnUiThread([&] {
    ScriptedMainDlg& w = Main();
    for (Worker k : kBusyWorkers) busy = busy || CTrelm_NewDlg::IsRunning(w.WorkerHandle(k));
    busy = busy || !w.m_roadStarts.Idle() || w.LogUploadBusy();
  });
  return !busy && roadtest::OpenNoticesNow().empty() && !SettingsWindow();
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
  shelltest::ClockHoldAtDialogs::Seen(newest);
  HWND label = FindControl(newest, 1015);
  if (label && Text(label) == L"处方更新成功") {
    // The page of the device whose update the user pressed last.
    if (lastPressed_) prescriptionNotices_.push_back(lastPressed_);
  }
  HWND press = FindControl(newest, 1037);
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
    {
      std::lock_guard guard(slotsLock_);
      slot->updatePressed = true;
      slot->pagePressed = true;
      slot->partsSeen = 0;
    }
    slot->pressedAtMs = plat::ProgramMilliseconds();
    lastPressed_ = slot->device->Identity();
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
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      Slot& s = slots_[i];
      bool left = false;
      {
        std::lock_guard guard(slotsLock_);
        left = s.byItself && !s.pulled && s.plugged && s.device->LeftByItself();
      }
      if (left) PullByWorld(static_cast<int>(i));
    }
    const bool acted = AnswerNotices() | DriveSettingsPage();
    std::vector<std::size_t> now = {client_->Main().Codes().size(), static_cast<std::size_t>(world_->Calls()),
                                    timeline_.All().size()};
    for (Slot& s : slots_) now.push_back(s.device->Orders());
    if (acted || now != last) {
      last = now;
      changedAt = plat::ProgramMilliseconds();
    } else if (plat::ProgramMilliseconds() >= changedAt + kRestMs && Quiet()) {
      return;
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
  // As the end of the next road would: the service answers it.
  world_->Disarm();
  client_->OnUiThread([&] {
    LRESULT failure = 0;
    Main().StartLogUpload(true, &failure);
  });
  if (!roadtest::WaitForAfterUpload(*client_)) Broke("the last log upload did not end");
}

void VariationRun::Play(const Plan& plan) {
  plan_ = plan;
  played_ = true;
  std::printf("%s", Describe(plan).c_str());
  std::fflush(stdout);
  plat::SetTimeScale(0.25);
  PaceDevices();
  world_ = std::make_unique<ServiceWorld>(env_, timeline_, plan.failure, plan.failCall);
  for (std::size_t i = 0; i < plan.visits.size(); ++i) {
    Slot slot;
    slot.visit = plan.visits[i];
    slot.device = VariedDevice::Make(slot.visit.route, static_cast<int>(i) + 1, slot.visit);
    world_->AddDevice(slot.device->Identity(), slot.device->BindAnswer(), slot.visit.newPrescription);
    slots_.push_back(std::move(slot));
  }
  world_->OnDeviceCall([this](int identity, PullAt call) { OnServiceCall(identity, call); });

  StartClient(true, [](ScriptedMainDlg& w) {
    w.realAfterUpload = true;
    w.useRealDialogs = true;
    // Asked to log in again (a device that left before it was told apart logs the user
    // out), the user does.
    w.loginResult = 0;
    w.logIn = [](ScriptedMainDlg& again) { LogInto(again); };
  });
  settingstest::SkipFadeIn(*client_);
  transients_ = std::make_unique<shelltest::ClockHoldAtDialogs>(*client_, [](HWND h) {
    static const auto clockNotice = shelltest::NoticeShowing({L"设备时间错误，已校正。"});
    return clockNotice(h) || dynamic_cast<CZolviSelectUserDlg*>(CWnd::FromHandlePermanent(h)) != nullptr;
  });
  notices_ = std::make_unique<NoticeWatch>(*client_, timeline_);

  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const int index = static_cast<int>(i);
    Mark("device " + std::to_string(index + 1) + ": " + RouteName(slots_[i].visit.route));
    ArmTap(index);
    // The world may have plugged it in already, or pull it, from a device's or the
    // service's thread.
    auto flag = [&](bool Slot::*member) {
      std::lock_guard guard(slotsLock_);
      return slots_[i].*member;
    };
    if (!flag(&Slot::plugged)) Plug(index);
    WaitForRest("a device's road");
    if (slots_[i].visit.disconnect && !flag(&Slot::pulled)) Disconnect(index);
    UserTakesOff(index);
  }
  // The user plugs in again each device whose records the service does not have.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      Slot& slot = slots_[i];
      if (HasAcceptedUpload(slot.device->Identity())) continue;
      {
        std::lock_guard guard(slotsLock_);
        slot.retry = true;
        slot.pagePressed = false;
      }
      Mark("the user plugs device " + std::to_string(i + 1) + " in again");
      Plug(static_cast<int>(i));
      WaitForRest("a retry's road");
      UserTakesOff(static_cast<int>(i));
    }
  }
  WaitForRest("the last device was taken off");
  FinalLogUpload();
  client_->StopWatching();
  notices_.reset();

  std::string calls;
  const std::vector<std::string> names = world_->CallNames();
  for (std::size_t i = 0; i < names.size(); ++i) calls += " " + std::to_string(i) + ":" + names[i];
  std::printf("the service's calls:%s\n", calls.c_str());
  for (Slot& s : slots_)
    std::printf("device %d took %zu orders, %zu before its first upload\n", s.device->Identity(), s.device->Orders(),
                s.ordersAtUpload);
  RunRecord run;
  run.plan = &plan;
  run.events = timeline_.All();
  for (Slot& s : slots_) run.devices.push_back(s.device.get());
  run.uploads = world_->AcceptedUploads();
  run.logs = world_->AcceptedLogs();
  run.told = world_->PrescriptionsTold();
  run.marks = marks_;
  run.prescriptionNotices = prescriptionNotices_;
  std::vector<std::string> broken = Violations(run);
  {
    std::lock_guard guard(slotsLock_);
    broken.insert(broken.begin(), runBroke_.begin(), runBroke_.end());
  }
  if (broken.empty()) return;
  std::string lines;
  for (const std::string& b : broken) lines += "  - " + b + "\n";
  std::string timeline;
  for (const Event& e : run.events)
    timeline += "    " + std::to_string(e.programMs) + " ms: " + EventName(e.kind) +
                (e.device ? " device " + std::to_string(e.device) : std::string()) + " " + e.text + "\n";
  ADD_FAILURE() << "seed " << plan.seed << " broke what must hold:\n"
                << lines << "its plan:\n"
                << Describe(plan) << "what happened:\n"
                << timeline << "replay: TRELM_SEED=" << plan.seed << " " << ThisProgram();
}

}  // namespace variation
