#pragma once
// A prescription written into the pedometer so that the client knows afterwards what the
// device holds, on every route and every path (a step after the upload, the prescription
// page): a write whose answer did not say it was taken is read back, and it counts when
// the device holds the prescription. The service is told of a prescription only once the
// device holds it; a report the service refuses is logged and filed as an abnormal report,
// and the next road tells it again (ReportHeldNextPrescription).
#include <string>

#include "DeviceObject.h"
#include "GixRecords.h"
#include "HidDevicePath.h"
#include "IComOperation.h"

class CTrelm_NewDlg;

// Where a prescription goes: through the adapter, to the HID pedometer or on the serial
// port.
enum class PresRoute { Adapter, Hid, Serial };

struct PresTarget {
  PresRoute route = PresRoute::Serial;
  int port = 0;        // the COM number (the adapter's, on its route)
  HidDevicePath hid{};
  int link = -1;       // the adapter's link
};

enum class PresWrite {
  Held,      // the device holds the prescription: its answer said so, or it was read back
  NotHeld,   // it does not, or could not be read
  LinkLost,  // the adapter's link went
  NotRun,    // the stop had come before the try began: nothing was sent
};

// The device holds `p`: the same id and the same tasks (as SamePrescription compares them).
bool HoldsPrescription(const PrescriptionInfo& held, const PrescriptionInfo& p);

// One try: the write, and when its answer does not say it was taken, the device's
// prescription read back. One group of orders: a stop falls before or after it
// (plat::dev::OrderGroup), and no other thread's order comes between them (the device's
// conversation).
PresWrite WritePrescriptionTry(const DeviceObject<IComOperation>& device, const PresTarget& target,
                               const PrescriptionInfo& p);

// Where a report of a prescription was made, in the texts of its failure.
struct PrescriptionReportStep {
  const char* logLine;       // "SyncRecipe() Failed --- 处方更新"
  const wchar_t* reportHead;  // "SyncRecipe() Failed --- 处方更新！  错误信息：  "
};
inline constexpr PrescriptionReportStep kPageUpdateReport{"SyncRecipe() Failed --- 处方更新",
                                                          L"SyncRecipe() Failed --- 处方更新！  错误信息：  "};
inline constexpr PrescriptionReportStep kAssessedReport{"SyncRecipe() Failed --- 新评估处方",
                                                        L"SyncRecipe() Failed --- 新评估处方！  错误信息：  "};
inline constexpr PrescriptionReportStep kHeldNextReport{"SyncRecipe() Failed --- 计步器已有的新处方",
                                                        L"SyncRecipe() Failed --- 计步器已有的新处方！  错误信息：  "};

// The service refused a report of a prescription the device holds, or did not answer:
// logged and filed as an abnormal report, with the service's message and result code.
void ReportPrescriptionRefused(CTrelm_NewDlg& w, const PrescriptionReportStep& step, const char* message, int code);
