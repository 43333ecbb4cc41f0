#pragma once
#include "platform/win/Handle.h"
#include "platform/win/Types.h"

// HID devices behind the Win32 file calls: CreateFileA on a HID path (the platform's
// device opener below) gives a handle whose ReadFile and WriteFile move whole reports,
// report-ID byte first.
namespace plat::dev {

// A path that names a HID device: an interface path from the enumeration
// ("\\?\hid#vid_...") or, given directly, a hidraw node or a double's socket.
bool IsHidDevicePath(const char* path);

// Opens the device (path in the ANSI code page). Each open is a separate reader of the
// device's reports, as on Windows. With FILE_FLAG_OVERLAPPED (0x40000000) a read that
// finds no report waiting returns ERROR_IO_PENDING and completes when the caller asks
// GetOverlappedResult; without it ReadFile blocks for the next report. Returns
// INVALID_HANDLE_VALUE with the last error set when the device cannot be opened.
HANDLE OpenHidFile(const char* path, DWORD flagsAndAttributes);

// Ends a pending read of a HID handle as aborted; false for a handle of another kind.
bool CancelHidRead(HANDLE file);

}  // namespace plat::dev

// Cancels the pending I/O of the calling thread on the handle. HID reads are the only
// I/O of the platform that stays pending; every other handle has nothing to cancel.
BOOL CancelIo(HANDLE file);
