#pragma once
// The writer of a firmware update, the same for the settings page and the main window:
// the boot order over HID, the search for the serial port the boot loader appears on,
// the transfer of the checked image's bytes, and what it reports. The window it works for
// is its host: the writer posts its codes there (1793 to 1796), runs the window's
// watchdog timer and reads the window's flags to know when to stop; it shares nothing
// else with the window.
//
// The boot order goes only to the device the update is for, still plugged in where its
// road read it and still the same one, and only once the flash is recorded
// (FirmwareFlashRecord.h); the search only follows a boot order the device took. From the
// boot order to the transfer's end the flash is one group of orders
// (plat::dev::OrderGroup): no end of the client, of its window or of the program cuts it;
// it ends whole or on its own time-outs (the search's bound, the port's), and then the
// window or the program may go.
//
// Ports written to: those that appeared after the boot order, and the port where the
// recorded flash of the same device last tried its boot loader, which a failed try may
// have left running there.
//
// The finish of a recorded flash (FinishRecordedFlash) writes the recorded image to a
// boot loader found waiting, with the same transfer.
#include <functional>
#include <string>

#include "DeviceObject.h"
#include "FirmwareImage.h"
#include "HidDevicePath.h"
#include "platform/win/Windows.h"

class IComOperation;

namespace firmware {

// The codes the writer posts, with the percent for 1794.
enum Code : WPARAM { kCodeStarted = 1793, kCodeProgress = 1794, kCodeWritten = 1795, kCodeFailed = 1796 };

constexpr UINT kWatchdogMs = 7000;
// The search's own bound from the boot order: a window that is going, or a program that
// ends, runs no watchdog any more, and the search ends by itself.
constexpr UINT kSearchBoundMs = 2 * kWatchdogMs;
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
  // The search ends after its current attempt: a write ended it or the watchdog fired.
  virtual bool SearchOver() const = 0;
  // The window goes away, the update was called off or the program ends: a writer that
  // has not yet sent the boot order sends nothing. A flash under way goes on.
  virtual bool Abandoned() const = 0;
  // Device talk, just before the boot order: the device the update is for is still
  // plugged in where its road read it and still gives the serial number the road read.
  virtual bool StillTheRoadsDevice() = 0;
  // A write ended the search, well or badly, or there was nothing to write: the window's
  // marks of a running update go.
  virtual void EndSearch() = 0;
  // The writer ends.
  virtual void Finished() = 0;
};

struct FirmwareWriteOrder {
  // The pedometer's operations, for the boot order, reached through their conversation.
  const DeviceObject<IComOperation>* device = nullptr;
  HidDevicePath path{};          // where its road read the pedometer, valid while the writer runs
  firmware::CheckedImage image;  // 131,072 bytes and their signature, or nothing is sent
  std::string model, version;    // of the offer, UTF-8
  std::string serial;            // the pedometer's serial number, as its road read it
  const char* firstLogLine = "";
  bool postStarted = false;      // the writer itself posts 1793 first
};

void RunFirmwareWriter(CFirmwareWriterHost& host, const FirmwareWriteOrder& order);

namespace firmware {

enum class Finish {
  kNothing,   // no record, or its boot loader is not among the ports present
  kWritten,   // the image is whole on the device; the record is gone
  kFailed,    // the boot loader took part of it and failed; the record stays
  kRefused,   // the record was damaged, foreign, or its signature no longer holds
};

// Finishes the recorded flash on its boot loader, where that is present: on the recorded
// port, or, before one was recorded, on the ports that were not there before the boot
// order. No byte goes to any other port. The image's signature is checked again first.
// `progress` gets the percent after each block; `ending` says whether the program has been
// asked to end (logged, the transfer goes on).
Finish FinishRecordedFlash(const std::function<void(int percent)>& progress, const std::function<bool()>& ending);

}  // namespace firmware
