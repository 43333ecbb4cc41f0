#pragma once
// What the run keeps of a pull during a firmware update (FirmwareRun.cpp).
#include <atomic>
#include <string>

#include "FirmwarePull.h"
#include "VariationRun.h"
#include "testkit/fake_service/FirmwareFiles.h"
#include "testkit/fake_service/SigningKey.h"
#include "testkit/sim/boot_loader/BootLoaderSim.h"

namespace variation {

struct VariationRun::FirmwareRun {
  explicit FirmwareRun(const FirmwarePull& drawn) : pull(drawn) {}
  int Identity() const { return pull.visit + 1; }
  bool PulledBeforeTheLoader() const { return pull.block < kFirstFirmwareBlock; }
  bool PulledAfterTheImage() const { return pull.block > kLastFirmwareBlock; }

  const FirmwarePull pull;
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
  int opensFrom = 0;
};

}  // namespace variation
