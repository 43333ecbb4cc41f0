/*
 * Claims and releases the guard by single compare-and-swaps, so of two windows claiming at once
 * one wins.
 */
#include "FirmwareUpdateState.h"

CFirmwareUpdateGuard g_bFirmwareUpdateRunning;

bool CFirmwareUpdateGuard::Claim(const void* window) {
  const void* none = nullptr;
  return window && holder_.compare_exchange_strong(none, window);
}

void CFirmwareUpdateGuard::Release(const void* window) {
  const void* held = window;
  holder_.compare_exchange_strong(held, nullptr);
}
