#include "FirmwareUpdateState.h"

CFirmwareUpdateGuard g_bFirmwareUpdateRunning;

namespace {

std::atomic<int> g_bootLoaderPort{0};

}  // namespace

bool CFirmwareUpdateGuard::Claim(const void* window) {
  const void* none = nullptr;
  return window && holder_.compare_exchange_strong(none, window);
}

void CFirmwareUpdateGuard::Release(const void* window) {
  const void* held = window;
  holder_.compare_exchange_strong(held, nullptr);
}

namespace firmware {

int KnownBootLoaderPort() { return g_bootLoaderPort; }
void SetKnownBootLoaderPort(int port) { g_bootLoaderPort = port; }

}  // namespace firmware
