#pragma once
// The writer of a firmware update, the same for the settings page and the main window:
// the boot order over HID, the search for the serial port the boot loader appears on,
// the transfer of the checked image's bytes, and what it reports. The window it works for
// is its host: the writer posts its codes there (1793 to 1796), runs the window's
// watchdog timer and reads the window's flags to know when to stop; it shares nothing
// else with the window.
//
// Ports written to: those that appeared after the boot order, and the port where the last
// try, from any window, found the boot loader (FirmwareUpdateState.h). A boot loader that
// a failed try left running stays on its port, which then was there before the next boot
// order.
#include "DeviceObject.h"
#include "FirmwareImage.h"
#include "HidDevicePath.h"
#include "platform/win/Windows.h"

class IComOperation;

namespace firmware {

// The codes the writer posts, with the percent for 1794.
enum Code : WPARAM { kCodeStarted = 1793, kCodeProgress = 1794, kCodeWritten = 1795, kCodeFailed = 1796 };

constexpr UINT kWatchdogMs = 7000;
// The port numbers tried in a round before the search starts again.
constexpr int kPortsPerRound = 20;

}  // namespace firmware

// What the writer needs of its window. Called on the writer's thread.
class CFirmwareWriterHost {
 public:
  virtual ~CFirmwareWriterHost() = default;
  virtual void Post(WPARAM code, LPARAM value) = 0;
  virtual void StartWatchdog() = 0;
  virtual void StopWatchdog() = 0;
  // The search starts: the mark of an earlier one's end is cleared.
  virtual void BeginSearch() = 0;
  // The search ends after its current attempt: a write ended it, the watchdog fired or
  // the window stops it.
  virtual bool SearchOver() const = 0;
  // The window goes away, or the update was called off: a transfer under way stops too,
  // and a writer that has not yet sent the boot order sends nothing.
  virtual bool Abandoned() const = 0;
  // A write ended the search, well or badly, or there was nothing to write: the window's
  // marks of a running update go.
  virtual void EndSearch() = 0;
  // The writer ends.
  virtual void Finished() = 0;
};

struct FirmwareWriteOrder {
  // The pedometer's operations, for the boot order, reached through their conversation.
  const DeviceObject<IComOperation>* device = nullptr;
  HidDevicePath path{};             // the pedometer's HID path, valid while the writer runs
  firmware::ImageBytes image;       // the checked image: 131,072 bytes, or nothing is sent
  const char* firstLogLine = "";
  bool postStarted = false;         // the writer itself posts 1793 first
};

void RunFirmwareWriter(CFirmwareWriterHost& host, const FirmwareWriteOrder& order);
