#pragma once
// Device-change notifications: WM_DEVICECHANGE with its events and the broadcast records
// that come with them, and the registration of a window for them. A registered window
// gets, for every serial port and every HID device that arrives or goes, one message
// sent from the device monitor's thread (platform/dev/DeviceMonitor.h): a port record
// with "COMn" for a port (Windows broadcasts these to every top-level window; here
// they go to the registered windows), an interface record with the interface path for a
// device of the class the window registered for. The record lives during the call.
#include "platform/dev/hid/SetupApi.h"
#include "platform/ui/WinUser.h"

#define DBT_DEVICEARRIVAL 0x8000u
#define DBT_DEVICEREMOVECOMPLETE 0x8004u
#define DBT_DEVTYP_PORT 0x00000003u
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005u
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000u

struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};

struct DEV_BROADCAST_PORT_W {
  DWORD dbcp_size;
  DWORD dbcp_devicetype;
  DWORD dbcp_reserved;
  wchar_t dbcp_name[1];
};

struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  wchar_t dbcc_name[1];
};

// `filter` is a DEV_BROADCAST_DEVICEINTERFACE_W naming the interface class; only window
// recipients are supported. Null (ERROR_INVALID_PARAMETER) for anything else.
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);
inline constexpr auto& RegisterDeviceNotification = RegisterDeviceNotificationW;
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);
