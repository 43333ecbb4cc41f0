#pragma once
// That a firmware update runs, whichever window started it: the settings page, the main
// window and the finish of a recorded flash share one guard, so two updates never order
// the pedometer into its boot loader or search the ports at once. Where a boot loader was
// last tried is kept with the flash's record (FirmwareFlashRecord.h).
#include <atomic>

// An update runs. The window that started it holds the guard from its start until the
// last thread of its update has ended; a start elsewhere meanwhile is refused with
// firmware::kUpdateRunningNotice.
class CFirmwareUpdateGuard {
 public:
  // False, and nothing changes, while an update runs (the window's own included).
  bool Claim(const void* window);
  // Only the window that holds the guard lets it go.
  void Release(const void* window);
  bool Held() const { return holder_.load() != nullptr; }
  bool HeldBy(const void* window) const { return window && holder_.load() == window; }

 private:
  std::atomic<const void*> holder_{nullptr};
};

extern CFirmwareUpdateGuard g_bFirmwareUpdateRunning;

namespace firmware {

constexpr const wchar_t* kUpdateRunningNotice = L"已有固件更新正在进行，请等它结束后再试";

}  // namespace firmware
