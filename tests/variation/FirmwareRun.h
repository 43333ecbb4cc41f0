#pragma once
// What the run keeps of a pull during a firmware update (FirmwareRun.cpp).
#include <atomic>
#include <optional>
#include <string>

#include "FirmwareCheck.h"
#include "FirmwarePull.h"
#include "VariationRun.h"
#include "testkit/fake_service/FirmwareFiles.h"
#include "testkit/fake_service/SigningKey.h"
#include "testkit/sim/boot_loader/BootLoaderSim.h"

namespace variation {

struct VariationRun::FirmwareRun {
  explicit FirmwareRun(const FirmwarePull& drawn) : pull(drawn), pulls(true) {}
  // A failed check: its device's update, where one comes, runs whole.
  explicit FirmwareRun(const FirmwareCheckFailure& drawn)
      : pull{drawn.offerVisit >= 0 ? drawn.offerVisit : drawn.visit, kFirstFirmwareBlock}, pulls(false), check(drawn) {}
  // A swap: the drawn visit's device offered the update, swapped for the next one's.
  FirmwareRun(int visit, SwapAt at) : pull{visit, kFirstFirmwareBlock}, pulls(false), swap(at) {}
  // A flash ended by the user or killed at the drawn block: its update runs whole otherwise.
  FirmwareRun(int visit, FlashEnd how, int block) : pull{visit, block}, pulls(false), flashEnd(how) {}
  int Identity() const { return pull.visit + 1; }
  bool PulledBeforeTheLoader() const { return pulls && pull.block < kFirstFirmwareBlock; }
  bool PulledAfterTheImage() const { return pulls && pull.block > kLastFirmwareBlock; }
  bool CutsTheWrite() const { return pulls && !PulledBeforeTheLoader() && !PulledAfterTheImage(); }
  // The device whose check the client made last: what an offer shown is for.
  int OfferedTo() const { return asking.load() ? asking.load() : Identity(); }

  const FirmwarePull pull;
  const bool pulls;
  const std::optional<FirmwareCheckFailure> check;
  const SwapAt swap = SwapAt::None;
  std::atomic<bool> swapped{false};  // the world's swap has come
  const FlashEnd flashEnd = FlashEnd::None;
  // The run's thread: the drawn end of the flash has come; after a kill, the client is to
  // start again with the flash record as the kill left it (none: nullopt).
  bool flashCut = false;
  bool restartAfterKill = false;
  std::optional<std::string> recordAtKill;
  bool offHidAfterKill = false;  // in its boot loader since the kill, back on HID once whole
  bool endLooked = false;  // what the device held when the client ended has been recorded
  std::atomic<bool> checkFailed{false};  // the drawn check has been failed
  std::atomic<int> asking{0};
  std::string url;  // where the service serves the signed image
  std::size_t codesSeen = 0;  // the main window's codes already looked at for the update's
  testing_support::SigningKey key;
  const std::string image = fake::FirmwareFiles::SampleImage(5);
  sim::BootLoaderSim loader;
  std::atomic<int> bootOrders{0};
  // Pulled before its boot loader came up: the boot orders it had taken then.
  std::atomic<int> bootOrdersAtReplug{1 << 30};
  std::atomic<bool> offered{false};  // the check of its first road has been the client's own
  // The update under way (the run's thread).
  HWND offerSeen = nullptr;
  int attempts = 0;
  std::atomic<bool> pulled{false};  // the world's pull has come
  bool whole = false;
  std::size_t codesFrom = 0;
  std::size_t blocksFrom = 0;
  int wholeFrom = 0;  // whole images the boot loader had taken before the update under way
  int opensFrom = 0;
};

}  // namespace variation
