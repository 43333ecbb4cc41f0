#include "FirmwarePull.h"

#include <map>

#include "Draw.h"

namespace variation {
namespace {

// The share of seeds whose plan has a pull during a firmware update, where a visit fits:
// most, since few plans have one that fits, and some 600 seeds are to see the pull 30 times.
constexpr int kFirmwarePercent = 80;

// The offer comes after the upload; the update takes the new protocol's boot order.
bool OfferReachable(const Visit& v) { return v.route == Route::HidNew && ReachesTheFirmwareCheck(v); }

std::string FirmwareDevice(int n) { return "device " + std::to_string(n); }

std::string FirmwareMs(const Event& e) { return " (program ms " + std::to_string(e.programMs) + ")"; }

// One accepted update of a device, as the run saw it.
struct Attempt {
  bool open = false;
  bool cut = false;         // pulled before the boot loader held the whole image
  bool failShown = false;
  bool writtenShown = false;
  bool whole = false;
  const Event* pulled = nullptr;
};

struct DeviceFirmware {
  bool uploaded = false;  // the service took its records
  Attempt attempt;
  const Event* cutAt = nullptr;  // the last cut whose device has not yet been written whole since
  bool back = false;             // plugged again after that cut, and answering
};

void CloseAttempt(int n, DeviceFirmware& f, std::vector<std::string>& found) {
  Attempt& a = f.attempt;
  if (a.open && a.cut && !a.failShown)
    found.push_back(FirmwareDevice(n) + ": the update cut short at block " + std::to_string(a.pulled->value) +
                    " was never shown to fail" + FirmwareMs(*a.pulled));
  if (a.open && !a.cut && a.whole && a.writtenShown) f.cutAt = nullptr;
  a = {};
}

}  // namespace

bool ReachesTheFirmwareCheck(const Visit& v) {
  return IsRx442(v.route) && v.pull == PullAt::Never && v.quitOrder < 0 && v.logOutOrder < 0 && !v.answersNo &&
         v.alongsideOrder < 0;
}

std::optional<FirmwarePull> DrawFirmwarePull(const Plan& plan) {
  Draw d(plan.seed ^ 0x6669726D77617265ull);
  if (!d.Percent(kFirmwarePercent)) return std::nullopt;
  std::vector<int> fit;
  for (std::size_t i = 0; i < plan.visits.size(); ++i)
    if (OfferReachable(plan.visits[i])) fit.push_back(static_cast<int>(i));
  if (fit.empty()) return std::nullopt;
  FirmwarePull pull;
  pull.visit = fit[static_cast<std::size_t>(d.Below(static_cast<int>(fit.size())))];
  const int where = d.Below(10);
  pull.block = where == 0   ? kFirstFirmwareBlock - 1
               : where == 1 ? kLastFirmwareBlock + 1
                            : kFirstFirmwareBlock + d.Below(kLastFirmwareBlock - kFirstFirmwareBlock + 1);
  return pull;
}

std::string DescribeFirmwarePull(const FirmwarePull& pull) {
  std::string when = pull.block < kFirstFirmwareBlock  ? "just after the boot order, before the first block"
                     : pull.block > kLastFirmwareBlock ? "just after the last block"
                                                       : "at block " + std::to_string(pull.block) + " of the write";
  return "after its upload the service offers newer firmware, the user accepts 软件更新, and the world pulls it " +
         when + "; plugged again, it is updated whole";
}

std::vector<std::string> FirmwareUpdatesTrue(const RunRecord& run) {
  std::vector<std::string> found;
  std::map<int, DeviceFirmware> devices;
  for (const Event& e : run.events) {
    if (e.kind == Event::UploadAccepted) devices[e.device].uploaded = true;
    if (e.kind != Event::Firmware) continue;
    DeviceFirmware& f = devices[e.device];
    Attempt& a = f.attempt;
    if (e.text == kFirmwareOffered) {
      if (!f.uploaded)
        found.push_back(FirmwareDevice(e.device) + ": firmware offered before the service took its records" +
                        FirmwareMs(e));
    } else if (e.text == kFirmwareAccepted) {
      CloseAttempt(e.device, f, found);
      a.open = true;
    } else if (e.text == kFirmwarePulled) {
      a.pulled = &e;
      a.cut = !a.whole && e.value <= kLastFirmwareBlock;
      if (a.cut) {
        f.cutAt = &e;
        f.back = false;
      }
    } else if (e.text == kFirmwareWhole) {
      a.whole = true;
    } else if (e.text == kFirmwareFailedShown) {
      a.failShown = true;
    } else if (e.text == kFirmwareWrittenShown) {
      a.writtenShown = true;
      if (a.cut)
        found.push_back(FirmwareDevice(e.device) + ": the firmware shown written for an update cut short at block " +
                        std::to_string(a.pulled->value) + FirmwareMs(e));
      else if (!a.whole)
        found.push_back(FirmwareDevice(e.device) + ": the firmware shown written while the boot loader lacks part of it" +
                        FirmwareMs(e));
    } else if (e.text == kFirmwareBack) {
      if (f.cutAt) f.back = true;
    } else if (e.text == kFirmwareNotBack) {
      found.push_back(FirmwareDevice(e.device) + ": plugged again after its update, it does not answer" + FirmwareMs(e));
    }
  }
  for (auto& [n, f] : devices) {
    CloseAttempt(n, f, found);
    if (!f.cutAt) continue;
    if (!f.back)
      found.push_back(FirmwareDevice(n) + ": never answered again after its update was cut short" + FirmwareMs(*f.cutAt));
    found.push_back(FirmwareDevice(n) + ": no whole update shown written after the one cut short" + FirmwareMs(*f.cutAt));
  }
  return found;
}

}  // namespace variation
