#pragma once
// The worker threads' procedures. Each takes the main window object and ends with an
// exit code; each lives in a file of its own that says what it shares with the UI thread.
#include "platform/win/Windows.h"

// The exit code of a worker that gave up.
inline constexpr DWORD kWorkerFailed = static_cast<DWORD>(-1);

DWORD ThreadOperationBegin(LPVOID mainWindow);
DWORD ThreadPreDataUpload(LPVOID mainWindow);
DWORD ThreadDataReadingProgress(LPVOID mainWindow);
DWORD ThreadDataUploading(LPVOID mainWindow);
DWORD ThreadNetMonitor(LPVOID mainWindow);
DWORD ThreadGetD3N4(LPVOID mainWindow);
DWORD ThreadProGetRule(LPVOID mainWindow);
DWORD ThreadPrescriptionSync(LPVOID mainWindow);
DWORD ThreadPrescriptionUpgrade(LPVOID mainWindow);
DWORD ThreadScaleUsers(LPVOID mainWindow);
DWORD ThreadTimeZoneInfoSet(LPVOID mainWindow);
DWORD ThreadBackUploaded(LPVOID mainWindow);
DWORD ThreadUpdatePictures(LPVOID mainWindow);
DWORD ThreadSacnBlueBoothDevices(LPVOID mainWindow);
DWORD ThreadGetAllBindInfo(LPVOID mainWindow);
DWORD ThreadDownLoadFirmware(LPVOID mainWindow);
DWORD ThreadFirmwareUpdate(LPVOID mainWindow);
DWORD ThreadDropBlueTooth(LPVOID mainWindow);
DWORD ThreadBindDevice(LPVOID mainWindow);
DWORD ThreadTask(LPVOID mainWindow);
DWORD ThreadFirmwareCheck(LPVOID mainWindow);
DWORD ThreadIdentifyAgain(LPVOID mainWindow);
DWORD ThreadFirmwareFinish(LPVOID mainWindow);
