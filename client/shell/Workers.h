#pragma once
// The worker threads of the main window. Each gets the main window object as its only
// argument and reports back by message 1275; the main window starts them by kind, so
// that every started worker is known when the program ends, and each worker's end
// reaches the UI thread as a posted message.
#include "GixRecords.h"
#include "PublicRecords.h"
#include "platform/ui/Afx.h"
#include "platform/win/Windows.h"

enum class Worker : int {
  OperationBegin,        // identify the plugged device
  PreDataUpload,         // bind query and login
  DataReadingProgress,   // read progress
  DataUploading,         // read and upload the records
  NetMonitor,            // wait until the network is back
  GetD3N4,               // walking periods after an upload
  ProGetRule,            // prescription rules after an upload
  PrescriptionSync,      // prescription switch and recovery after the rules
  PrescriptionUpgrade,   // a newly assessed prescription after the success notice
  ScaleUsers,            // the scale's users after an upload
  TimeZoneInfoSet,       // device clock after an upload
  BackUploaded,          // version check and log upload
  UpdatePictures,        // advert pictures
  ScanBlueTooth,         // Bluetooth adapter scan and link
  GetAllBindInfo,        // the user's bound devices, for the settings window
  DownLoadFirmware,      // the RX442 firmware image
  FirmwareUpdate,        // the image into the RX442's boot loader
  DropBlueTooth,         // the adapter's link let go, as the user or the idle timer asked
  BindDevice,            // the device bound to the account the user logged in with
  Task,                  // a call the UI thread hands over (RunOffUiThread)
  FirmwareCheck,         // the portal asked for newer RX442 firmware after an upload
  IdentifyAgain,         // the device identified anew: the upload button, the retry of a failed identification
  FirmwareFinish,        // a recorded flash finished on the boot loader found waiting
  Count
};

using WorkerProc = DWORD (*)(LPVOID mainWindow);

// The thread procedure of each kind.
WorkerProc WorkerProcOf(Worker kind);
const char* WorkerName(Worker kind);

// The road's workers: identification, pre-upload and upload. They write the device's
// records and objects, so they run one at a time (CTrelm_NewDlg::StartRoadWorker).
bool IsRoadWorker(Worker kind);
// A worker of a step after the upload, which works on the device the road read.
bool IsAfterUploadStep(Worker kind);

// Whether the worker's service calls and device orders end when the client ends (the
// road's, the steps after an upload, the handed-over calls); the others finish their work.
bool EndsWithClient(Worker kind);

// What a worker sends of the window's records, copied when it is started: the UI thread
// and a later road may change the originals while the worker still sends.
struct WorkerRecords {
  MachineInfo machine{};
  UserLoginInfo login{};
  char accessToken[64] = {};
  char bindAccessToken[128] = {};  // the pedometer's bind reply's, masked in the logs
  int userId = 0;
  CString port;  // the serial port's name ("COM3"), empty without one
  int portNumber = 0;
};
