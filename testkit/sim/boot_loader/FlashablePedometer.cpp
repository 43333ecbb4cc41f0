/*
 * Joins a HID double and a boot loader simulator into one device that restarts between the two. A
 * watcher thread looks every 5 ms: a boot order newer than the last arming starts the boot loader,
 * and a newly completed image stops it and starts HID again, each as far as restarts_ allows.
 * lock_ covers the boot loader pointer and the arming state, which the test's calls and the
 * watcher share.
 */
#include "testkit/sim/boot_loader/FlashablePedometer.h"

#include <algorithm>
#include <chrono>

#include "testkit/sim/rx442_hid/Rx442RecordSets.h"

namespace sim {

namespace {
// (385 - 1) * 64 = 24576: the bytes before it are not sent in a transfer.
constexpr int kFirstSentByte = (BootLoaderSim::kFirstBlock - 1) * BootLoaderSim::kBlockBytes;
}  // namespace

FlashablePedometer::FlashablePedometer(Restarts restarts, Rx442Protocol protocol)
    : restarts_(restarts), hid_(protocol), loader_(std::make_unique<BootLoaderSim>()) {
  WalkRx442UpToNow(hid_);
  watcher_ = std::thread([this] { Watch(); });
}

FlashablePedometer::~FlashablePedometer() {
  watching_ = false;
  // Joined before lock_ is taken, because the watcher needs that lock to finish its pass.
  watcher_.join();
  std::lock_guard guard(lock_);
  loader_.reset();
  hid_.Stop();
}

bool FlashablePedometer::Start() { return hid_.Start(); }

BootLoaderSim& FlashablePedometer::BootLoader() {
  std::lock_guard guard(lock_);
  return *loader_;
}

void FlashablePedometer::ArmBootLoader(const BootFaultPlan& fault, std::function<bool()> alsoAfter, unsigned com) {
  std::lock_guard guard(lock_);
  // Destroys the previous boot loader, so a reference obtained from BootLoader() earlier must not
  // be used after this call.
  loader_ = std::make_unique<BootLoaderSim>();
  loader_->SetFault(fault);
  armed_ = true;
  // Only orders beyond this count start the boot loader; those received before arming do not.
  ordersAtArm_ = hid_.BootReadyCount();
  alsoAfter_ = std::move(alsoAfter);
  com_ = com;
  wholeSeen_ = 0;
}

bool FlashablePedometer::StartInBootLoader(unsigned com) {
  std::lock_guard guard(lock_);
  armed_ = false;
  com_ = com;
  // Images completed earlier are counted as seen, or the watcher would send the device straight
  // back to HID.
  wholeSeen_ = loader_->WholeImages();
  return loader_->Start(com);
}

void FlashablePedometer::Watch() {
  while (watching_) {
    {
      std::lock_guard guard(lock_);
      // The boot order restarts it into its boot loader.
      if (armed_ && hid_.BootReadyCount() > ordersAtArm_ && (!alsoAfter_ || alsoAfter_())) {
        // Disarmed at once, so one arming gives one start even if further boot orders come.
        armed_ = false;
        if (restarts_.leaveHid) hid_.Unplug();
        loader_->Start(com_);
      }
      // A whole image restarts it into its firmware.
      if (restarts_.backOnHid && loader_->WholeImages() > wholeSeen_) {
        wholeSeen_ = loader_->WholeImages();
        loader_->Stop();
        hid_.Start();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The sizes are compared first, which keeps the offset of 24576 within both buffers.
bool FlashablePedometer::SentPartEquals(const std::vector<std::uint8_t>& received, const std::string& image) {
  return received.size() == static_cast<std::size_t>(BootLoaderSim::kImageBytes) && image.size() == received.size() &&
         std::equal(received.begin() + kFirstSentByte, received.end(),
                    reinterpret_cast<const std::uint8_t*>(image.data()) + kFirstSentByte);
}

}  // namespace sim
