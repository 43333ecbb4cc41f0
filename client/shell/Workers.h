#pragma once
// The worker threads of the main window. Each gets the main window object as its only
// argument and reports back by message 1275; the main window starts them by kind, so
// that every started worker is known when the program ends.
#include "platform/win/Windows.h"

enum class Worker : int {
  OperationBegin,        // identify the plugged device
  PreDataUpload,         // bind query and login
  DataReadingProgress,   // read progress
  DataUploading,         // read and upload the records
  NetMonitor,            // wait until the network is back
  GetD3N4,               // walking periods after an upload
  ProGetRule,            // prescription rules after an upload
  TimeZoneInfoSet,       // device clock after an upload
  BackUploaded,          // version check and log upload
  UpdatePictures,        // advert pictures
  ScanBlueTooth,         // Bluetooth adapter scan and link
  GetAllBindInfo,        // the user's bound devices, for the settings window
  DownLoadFirmware,      // the RX442 firmware image
  FirmwareUpdate,        // the image into the RX442's boot loader
  Count
};

using WorkerProc = DWORD (*)(LPVOID mainWindow);

// The thread procedure of each kind.
WorkerProc WorkerProcOf(Worker kind);
const char* WorkerName(Worker kind);
