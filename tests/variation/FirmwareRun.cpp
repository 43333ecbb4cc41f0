// A pull during a firmware update, as the run plays it: the service offers a signed image
// for the RX442 of the drawn visit; its boot loader goes at the drawn block; the user
// accepts the offer, and once the road has rested plugs the device in again and accepts
// the offer a second time. A failed firmware check: the portal fails the drawn device's
// first check and answers the others "no newer firmware"; where drawn, the client's next
// check of that device, or a later RX442's first check, is offered the image, and the user
// accepts it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "FirmwareFixture.h"
#include "FirmwareFlashRecord.h"
#include "FirmwareImage.h"
#include "FirmwareRun.h"
#include "FirmwareUpdateState.h"
#include "PedometerFixture.h"
#include "TrelmApp.h"
#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"

namespace variation {
namespace {

// The order that restarts the pedometer into its boot loader.
constexpr int kBootOrder = 0x13;
// The version the service offers, and what the offer's window and its button say.
constexpr char kOfferedVersion[] = "V2.0.1";
constexpr wchar_t kOfferTitle[] = L"软件更新";
constexpr int kOfferButton = 1342;
constexpr wchar_t kOfferStarts[] = L"立即更新";

HWND OfferShown() {
  HWND offer = shelltest::at::FindTopLevel(kOfferTitle);
  return offer && IsWindowVisible(offer) ? offer : nullptr;
}

}  // namespace

VariationRun::VariationRun() = default;
VariationRun::~VariationRun() = default;

void VariationRun::SetUpFirmware(const Plan& plan) {
  const auto swap = std::find_if(plan.visits.begin(), plan.visits.end(), [](const Visit& v) {
    return v.firmwareSwap == SwapAt::Check || v.firmwareSwap == SwapAt::Download;
  });
  const auto flash = std::find_if(plan.visits.begin(), plan.visits.end(),
                                  [](const Visit& v) { return v.flashEnd != FlashEnd::None; });
  if (swap != plan.visits.end())
    firmware_ = std::make_unique<FirmwareRun>(static_cast<int>(swap - plan.visits.begin()), swap->firmwareSwap);
  else if (flash != plan.visits.end())
    firmware_ = std::make_unique<FirmwareRun>(static_cast<int>(flash - plan.visits.begin()), flash->flashEnd,
                                              flash->flashBlock);
  else if (const std::optional<FirmwarePull> pull = DrawFirmwarePull(plan))
    firmware_ = std::make_unique<FirmwareRun>(*pull);
  else if (const std::optional<FirmwareCheckFailure> check = DrawFirmwareCheckFailure(plan))
    firmware_ = std::make_unique<FirmwareRun>(*check);
  else
    return;
  FirmwareRun& f = *firmware_;
  // The start-up's look at the system, which the client's own start makes: the update
  // runs only on the system it names.
  theApp.DetectWindowsVersion();
  // The client trusts the publisher's key, and the service serves the image signed with
  // it for the RX442 and the version it offers.
  const std::wstring pem = plat::Utf8ToWide(f.key.PublicPem());
  pedometer_test::SetMachineValue(firmware::kPublisherKeyValue, &pem, 0);
  env_.Files().PutSigned("RX442.bin", f.image, f.key, "RX442", kOfferedVersion);
  f.url = fake::FirmwareFiles::Url(env_.Service().Port(), "RX442.bin");
  // A swap during the check: the portal holds its answer until the world has swapped the
  // device.
  std::function<void()> held;
  if (f.swap == SwapAt::Check) held = [this] { SwapFirmwareDevice("while the portal holds its firmware check's answer"); };
  const bool offers = f.pulls || f.swap != SwapAt::None || f.flashEnd != FlashEnd::None;
  world_->ScriptFirmwareCheck(f.Identity(), Failure::None, offers ? f.url : std::string(), std::move(held));
  // The boot loader appears after the boot order and goes at the drawn block. Pulled
  // before it came up, the pedometer had nothing written: plugged in again it is itself,
  // and its boot loader comes after the next boot order.
  if (f.CutsTheWrite())
    f.loader.SetFault({sim::BootFault::Gone, f.pull.block});
  f.loader.StartAfter(
      [&f] { return f.bootOrders.load() > (f.PulledBeforeTheLoader() ? f.bootOrdersAtReplug.load() : 0); },
      firmwaretest::kBootLoaderCom);
  // The flash's drawn block waits for its end.
  if (f.flashEnd != FlashEnd::None) f.loader.Held().Arm(f.pull.block);
}

bool VariationRun::FirmwareCheckIsReal() {
  if (!firmware_) return false;
  FirmwareRun& f = *firmware_;
  if (f.check) return FirmwareCheckAnswered(f);
  const int index = f.pull.visit;
  {
    std::lock_guard guard(slotsLock_);
    const Slot& s = slots_[static_cast<std::size_t>(index)];
    // The check after the upload of its own first road (plugged as its own visit, or the
    // moment another was pulled), once.
    if (talkedTo_ != index || s.retry || s.pulled || f.offered.exchange(true)) return false;
  }
  f.asking = f.Identity();
  timeline_.Add({Event::Firmware, f.Identity(), kCheckOffers});
  return true;
}

bool VariationRun::FirmwareCheckAnswered(FirmwareRun& f) {
  int index = -1;
  {
    std::lock_guard guard(slotsLock_);
    index = talkedTo_;
  }
  if (index < 0) return false;
  // Every RX442 road's check is the client's own: the drawn device's first one fails.
  const int n = index + 1;
  const bool fails = index == f.check->visit && !f.checkFailed.exchange(true);
  // A later visit's RX442 offered newer firmware: its first check after the failed one.
  const bool offers = !fails && index == f.check->offerVisit && index != f.check->visit && f.checkFailed &&
                      !f.offered.exchange(true);
  const Failure failure = fails ? f.check->failure : Failure::None;
  world_->ScriptFirmwareCheck(n, failure, offers ? f.url : std::string());
  f.asking = n;
  timeline_.Add({Event::Firmware, n, fails ? kCheckFailed : offers ? kCheckOffers : kCheckNothing, 0,
                 static_cast<long long>(failure)});
  return true;
}

void VariationRun::FirmwareCheckAgain(int index) {
  if (!firmware_ || !firmware_->check || index != firmware_->check->offerVisit) return;
  FirmwareRun& f = *firmware_;
  // Once: after the road whose check failed, the device still plugged in.
  if (index != f.check->visit || !f.checkFailed || f.attempts > 0) return;
  const int n = f.Identity();
  Mark("the client checks device " + std::to_string(n) + "'s firmware again; the portal offers newer firmware");
  world_->ScriptFirmwareCheck(n, Failure::None, f.url);
  f.asking = n;
  timeline_.Add({Event::Firmware, n, kCheckOffers});
  client_->OnUiThread([&] { Main().CTrelm_NewDlg::CheckFirmwareUpdate(); });
  WaitForRest("the firmware check after the failed one");
  WatchFirmware();
}

void VariationRun::FirmwareOrder(int index, int command) {
  if (!firmware_ || command != kBootOrder) return;
  // The order means the boot order only in the new protocol.
  if (slots_[static_cast<std::size_t>(index)].visit.route == Route::HidNew)
    timeline_.Add({Event::Firmware, index + 1, kBootOrderTaken});
  if (index != firmware_->pull.visit) return;
  FirmwareRun& f = *firmware_;
  if (++f.bootOrders != 1 || !f.PulledBeforeTheLoader()) return;
  // The device restarting into its boot loader is pulled.
  f.pulled = true;
  Fired(index, Planned::FirmwarePull, "pulled just after the boot order, before its boot loader came up");
  timeline_.Add({Event::Firmware, f.Identity(), kFirmwarePulled, 0, f.pull.block});
}

bool VariationRun::AnswerFirmwareOffer() {
  if (!firmware_) return false;
  HWND offer = OfferShown();
  // A notice standing over it is answered first.
  if (!offer || !roadtest::OpenNoticesNow().empty()) return false;
  FirmwareRun& f = *firmware_;
  shelltest::at::WaitIdle(offer);
  if (!roadtest::OpenNoticesNow().empty() || !IsWindowEnabled(offer)) return false;
  if (f.offerSeen != offer) timeline_.Add({Event::Firmware, f.OfferedTo(), kFirmwareOffered});
  f.offerSeen = offer;
  HWND button = shelltest::at::FindControl(offer, kOfferButton);
  const std::wstring says = button ? shelltest::at::Text(button) : std::wstring();
  if (says != kOfferStarts) {
    Broke("the firmware offer cannot start the update: its button says \"" + plat::WideToUtf8(says) + "\"");
    PostMessageW(offer, WM_CLOSE, 0, 0);
    shelltest::at::WaitForWindowGone(offer, 20000);
    return true;
  }
  const std::size_t codes = Main().Codes().size(), blocks = f.loader.Blocks().size();
  const int opens = f.loader.Opens();
  // A swap during the download: the image waits until the world has swapped the device.
  const bool swapNow = f.swap == SwapAt::Download && !f.swapped;
  if (swapNow) env_.Files().Hold("RX442.bin");
  shelltest::at::Click(button);
  // Taken once the offer has gone; else the user looks again.
  if (shelltest::at::WaitForWindowGone(offer, 5000)) {
    if (swapNow) env_.Files().Release();
    return true;
  }
  timeline_.Add({Event::Firmware, f.OfferedTo(), kFirmwareAccepted});
  if (swapNow) {
    SwapFirmwareDevice("once the user accepted its offer, while the image downloads");
    env_.Files().Release();
  }
  Mark("the user accepts the firmware offer for device " + std::to_string(f.Identity()));
  ++f.attempts;
  f.whole = false;
  f.codesFrom = codes;
  f.blocksFrom = blocks;
  f.opensFrom = opens;
  f.wholeFrom = f.loader.WholeImages();
  return true;
}

void VariationRun::WatchFirmware() {
  if (!firmware_) return;
  FirmwareRun& f = *firmware_;
  // Every code of an update the main window gets, accepted or not.
  const std::vector<shelltest::CodeEvent> got = Main().Codes();
  if (f.codesSeen > got.size()) f.codesSeen = 0;  // a client started again
  for (; f.codesSeen < got.size(); ++f.codesSeen) {
    const auto code = static_cast<long long>(got[f.codesSeen].code);
    if (code == kUpdateStartedCode || code == kUpdateWrittenCode || code == kUpdateFailedCode)
      timeline_.Add({Event::Firmware, f.OfferedTo(), kUpdateCode, 0, code});
  }
  if (f.attempts == 0) return;
  const int index = f.pull.visit;
  const bool first = f.attempts == 1;
  const bool cutsTheWrite = f.CutsTheWrite();
  // The boot loader went at its fault: opened by the client, and no longer there.
  if (first && cutsTheWrite && !f.pulled && f.loader.Opens() > f.opensFrom && !f.loader.Appeared()) {
    f.pulled = true;
    Fired(index, Planned::FirmwarePull, "its boot loader pulled at block " + std::to_string(f.pull.block));
    timeline_.Add({Event::Firmware, f.Identity(), kFirmwarePulled, 0, f.pull.block});
  }
  if (first && f.flashEnd != FlashEnd::None && !f.flashCut && f.loader.Held().WaitHeld(0)) EndTheFlash(f);
  if (!f.whole && FlashWhole(f)) {
    if (first && f.PulledAfterTheImage()) {
      f.pulled = true;
      f.loader.Stop();
      Fired(index, Planned::FirmwarePull, "its boot loader pulled just after the last block");
      timeline_.Add({Event::Firmware, f.Identity(), kFirmwarePulled, 0, f.pull.block});
    }
  }
  if (f.whole && std::exchange(f.offHidAfterKill, false)) {
    {
      std::lock_guard guard(slotsLock_);
      slots_[static_cast<std::size_t>(index)].present = true;
    }
    if (!slots_[static_cast<std::size_t>(index)].device->Plug())
      Broke("device " + std::to_string(f.Identity()) + " could not come back on HID after its flash");
  }
  const std::vector<shelltest::CodeEvent> codes = Main().Codes();
  for (std::size_t i = std::min(f.codesFrom, codes.size()); i < codes.size(); ++i) {
    const auto code = static_cast<long long>(codes[i].code);
    if (code == kUpdateWrittenCode) timeline_.Add({Event::Firmware, f.Identity(), kFirmwareWrittenShown});
    if (code == kUpdateFailedCode) timeline_.Add({Event::Firmware, f.Identity(), kFirmwareFailedShown});
  }
  f.codesFrom = codes.size();
}

bool VariationRun::FirmwareBusy() {
  if (!firmware_) return false;
  if (OfferShown() || g_bFirmwareUpdateRunning.Held()) return true;
  bool busy = false;
  client_->OnUiThread([&] {
    shelltest::ScriptedMainDlg& w = Main();
    busy = w.m_bFirmwareUpdating.load() != 0 || CTrelm_NewDlg::IsRunning(w.m_hThreadFirmwareUpdate) ||
           w.WorkerEndPending(Worker::FirmwareCheck) || w.m_afterUploadStep == CTrelm_NewDlg::AfterUploadStep::Firmware;
  });
  return busy;
}

void VariationRun::FirmwareAfterRoad(int index) {
  if (!firmware_ || index != firmware_->pull.visit) return;
  FirmwareAfterPull(*firmware_);
  FirmwareCheckAgain(index);
  // What the update did, for the reader of a passing seed too.
  std::string seen;
  for (const Event& e : timeline_.All()) {
    if (e.kind != Event::Firmware) continue;
    const std::string who = e.device == firmware_->Identity() ? std::string() : "device " + std::to_string(e.device) + ": ";
    seen += "\n  " + who + e.text +
            (e.text == kFirmwarePulled ? " at block " + std::to_string(e.value)
             : e.text == kUpdateCode   ? " " + std::to_string(e.value)
                                       : std::string());
  }
  std::printf("device %d's firmware update:%s\n", firmware_->Identity(), seen.empty() ? " none" : seen.c_str());
  std::fflush(stdout);
}

void VariationRun::FirmwareAfterPull(FirmwareRun& f) {
  if (f.attempts == 0) return;
  WatchFirmware();
  if (!f.pulled) return;
  // The user plugs the device in again: it comes up as the boot loader it was left, or,
  // pulled before that came up, as itself.
  Mark("the user plugs device " + std::to_string(f.Identity()) + " in again after its firmware update");
  bool back = true;
  if (f.PulledBeforeTheLoader()) {
    // Its HID node stayed, as the simulated pedometer it is again.
    f.bootOrdersAtReplug = f.bootOrders.load();
  } else if (f.PulledAfterTheImage()) {
    back = f.loader.Start(firmwaretest::kBootLoaderCom);
  } else {
    back = f.loader.Replug();
  }
  if (!back) Broke("device " + std::to_string(f.Identity()) + "'s boot loader could not be plugged in again");
  WaitForRest("the device plugged in again after its firmware update");
  if (f.PulledAfterTheImage()) {
    timeline_.Add({Event::Firmware, f.Identity(), back ? kFirmwareBack : kFirmwareNotBack});
    return;
  }
  // The client checks again, as after an upload, and the user accepts the offer.
  const std::size_t blocksBefore = f.loader.Blocks().size();
  timeline_.Add({Event::Firmware, f.Identity(), kCheckOffers});
  client_->OnUiThread([&] { Main().CTrelm_NewDlg::CheckFirmwareUpdate(); });
  WaitForRest("the firmware update after the pull");
  WatchFirmware();
  // It answers where the client's second update had it take blocks.
  timeline_.Add(
      {Event::Firmware, f.Identity(), f.loader.Blocks().size() > blocksBefore ? kFirmwareBack : kFirmwareNotBack});
}

void VariationRun::SwapFirmwareDevice(const std::string& when) {
  FirmwareRun& f = *firmware_;
  if (f.swapped.exchange(true)) return;
  const int index = f.pull.visit;
  const bool seen = !quitting_;
  const int changes = seen ? Main().DeviceChangesHandled() : 0;
  int coming = 0;
  {
    const plat::ClockHold hold;
    Fired(index, Planned::FirmwareSwap,
          "pulled " + when + ", device " + std::to_string(index + 2) + " plugged in at once" +
              (slots_[static_cast<std::size_t>(index) + 1].visit.samePort ? " into its HID node" : " into another"));
    coming = PullByWorld(index);
  }
  if (seen && !Main().WaitForDeviceChanges(changes + coming, 20000))
    Broke("the client did not see device " + std::to_string(index + 1) + " swapped for device " +
          std::to_string(index + 2));
}

bool VariationRun::FlashWhole(FirmwareRun& f) {
  if (f.whole) return true;
  const std::vector<int> blocks = f.loader.Blocks();
  const std::vector<int> all = firmwaretest::AllSentBlocks();
  // Every block in order since the update began, or (a flash finished after its first
  // transfer was cut) a whole transfer since.
  const bool inOrder = blocks.size() >= f.blocksFrom + all.size() &&
                       std::equal(all.begin(), all.end(), blocks.begin() + static_cast<std::ptrdiff_t>(f.blocksFrom));
  if (!(inOrder || f.loader.WholeImages() > f.wholeFrom) ||
      !firmwaretest::Rx442WithBootLoader::SentPartEquals(f.loader.Image(), f.image))
    return false;
  f.whole = true;
  timeline_.Add({Event::Firmware, f.Identity(), kFirmwareWhole});
  return true;
}

void VariationRun::EndTheFlash(FirmwareRun& f) {
  f.flashCut = true;
  const int index = f.pull.visit;
  const std::string at = " at block " + std::to_string(f.pull.block) + " of its flash";
  if (f.flashEnd == FlashEnd::Exit) {
    Fired(index, Planned::EndMidFlash, "the user ends the client" + at);
    // The tray menu's exit (the one the session's signals and the display's loss take)
    // comes while the block's answer is held, and finds the flash under way; the client
    // starts again as after any quit.
    RestartClient(true, [&] {
      const std::string waits = plat::Utf8ToGbk("固件写入进行中，写完后再退出");
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (env_.LogText().find(waits) == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      f.loader.Held().Release();
    });
    return;
  }
  Fired(index, Planned::KillMidFlash, "the client killed" + at);
  timeline_.Add({Event::Firmware, f.Identity(), kFlashKilled, 0, f.pull.block});
  // What a kill leaves in the data folder: the flash record as it is at this block.
  const std::filesystem::path record = plat::NativePath(firmware::FlashRecordPath());
  if (std::filesystem::exists(record)) {
    std::ifstream in(record, std::ios::binary);
    f.recordAtKill = std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The client shares the run's process and cannot be killed: its boot loader's port goes
  // at the next block, as a killed client's port closes, and the client is ended; the
  // pedometer stays in its boot loader.
  f.loader.SetFault({sim::BootFault::Gone, f.pull.block + 1});
  // A pedometer left in its boot loader answers nothing on HID: it leaves HID, and comes
  // back there as its firmware once the boot loader holds the whole image.
  slots_[static_cast<std::size_t>(index)].device->Pull();
  {
    std::lock_guard guard(slotsLock_);
    slots_[static_cast<std::size_t>(index)].present = false;
  }
  f.offHidAfterKill = true;
  f.loader.Held().Release();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (f.loader.Appeared() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (f.loader.Appeared()) Broke("device " + std::to_string(f.Identity()) + "'s boot loader did not go after the kill");
  f.restartAfterKill = true;
  quitting_ = true;
}

void VariationRun::FirmwareAtClientEnd() {
  if (!firmware_ || firmware_->flashEnd != FlashEnd::Exit || !firmware_->flashCut || firmware_->endLooked) return;
  FirmwareRun& f = *firmware_;
  f.endLooked = true;
  timeline_.Add({Event::Firmware, f.Identity(), FlashWhole(f) ? kFlashWholeAtEnd : kFlashPartAtEnd, 0, f.pull.block});
}

void VariationRun::FirmwareWhileEnded() {
  if (!firmware_ || !std::exchange(firmware_->restartAfterKill, false)) return;
  FirmwareRun& f = *firmware_;
  // The data folder as the kill left it, and the pedometer in its boot loader on its port.
  const std::filesystem::path record = plat::NativePath(firmware::FlashRecordPath());
  std::error_code ignored;
  std::filesystem::remove(record, ignored);
  if (f.recordAtKill) std::ofstream(record, std::ios::binary) << *f.recordAtKill;
  if (!f.loader.Replug()) Broke("device " + std::to_string(f.Identity()) + "'s boot loader could not come back");
}

void VariationRun::FirmwareTakenOff(int index) {
  if (!firmware_ || index != firmware_->pull.visit) return;
  FirmwareRun& f = *firmware_;
  // An offer the plan still has for it (its road cut short before the check) comes in the
  // road of the user's plugging it in again: its boot loader waits for that boot order.
  if (f.check && f.attempts == 0 && !f.loader.Appeared()) return;
  f.loader.Stop();
}

}  // namespace variation
