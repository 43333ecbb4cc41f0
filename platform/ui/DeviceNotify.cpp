// RegisterDeviceNotification: a window's subscription to the device monitor, kept as a
// handle. Each change is sent to the window with the broadcast record Windows gives.
#include <cstring>
#include <vector>

#include "platform/dev/DeviceMonitor.h"
#include "platform/ui/Dbt.h"
#include "platform/win/Error.h"
#include "platform/win/Handle.h"

namespace {

// Ties the watch to the handle's lifetime: it is stopped when the last handle closes.
class DeviceNotification : public plat::KernelObject {
 public:
  explicit DeviceNotification(int watch) : watch_(watch) {}
  void OnLastHandleClosed() override { plat::dev::StopWatchingDeviceChanges(watch_); }

 private:
  int watch_;
};

// A broadcast record: the common header, then the name ("COM7" or the interface path)
// at `nameOffset`.
std::vector<unsigned char> Broadcast(size_t nameOffset, DWORD type, const std::wstring& name) {
  // The size includes the name's terminator: "COM7" takes five characters after the offset. The
  // vector starts zeroed, so the reserved field and any class GUID are zero until set.
  const size_t size = nameOffset + (name.size() + 1) * sizeof(wchar_t);
  std::vector<unsigned char> bytes(size);
  auto* header = reinterpret_cast<DEV_BROADCAST_HDR*>(bytes.data());
  header->dbch_size = static_cast<DWORD>(size);
  header->dbch_devicetype = type;
  std::memcpy(bytes.data() + nameOffset, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  return bytes;
}

void Announce(HWND window, const GUID& interfaceClass, const plat::dev::DeviceChange& change) {
  const WPARAM event = change.arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
  std::vector<unsigned char> record;
  // Port changes are announced whatever class was registered; HID changes only when the registered
  // class is the HID interface class.
  if (!change.hid) {
    record = Broadcast(offsetof(DEV_BROADCAST_PORT_W, dbcp_name), DBT_DEVTYP_PORT,
                       L"COM" + std::to_wstring(change.comNumber));
  } else {
    GUID hid{};
    HidD_GetHidGuid(&hid);
    if (!(interfaceClass == hid)) return;
    record = Broadcast(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name), DBT_DEVTYP_DEVICEINTERFACE,
                       std::wstring(change.interfacePath.begin(), change.interfacePath.end()));
    reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(record.data())->dbcc_classguid = interfaceClass;
  }
  // SendMessageW returns only after the window has handled the message, so the record can be a
  // local. The receiver must copy what it wants to keep.
  SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record.data()));
}

}  // namespace

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) {
  const auto* wanted = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
  HWND window = reinterpret_cast<HWND>(recipient);
  // The null test comes first because the later ones read through the filter.
  if (!wanted || flags != DEVICE_NOTIFY_WINDOW_HANDLE || !IsWindow(window) ||
      wanted->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE || wanted->dbcc_size < sizeof(DEV_BROADCAST_HDR)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Copied, since the caller's filter need not outlive this call while the callback does.
  const GUID interfaceClass = wanted->dbcc_classguid;
  const int watch = plat::dev::WatchDeviceChanges(
      [window, interfaceClass](const plat::dev::DeviceChange& change) { Announce(window, interfaceClass, change); });
  // A watch number of zero means that watching could not be started.
  if (!watch) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return reinterpret_cast<HDEVNOTIFY>(plat::NewHandle(std::make_shared<DeviceNotification>(watch)));
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
  HANDLE kernel = reinterpret_cast<HANDLE>(handle);
  // The type check keeps this call from closing a handle of another kind. Closing the last handle
  // then stops the watch through OnLastHandleClosed.
  if (!plat::HandleObjectOrFail<DeviceNotification>(kernel)) return FALSE;
  return CloseHandle(kernel);
}
