/*
 * Puts one prescription into the pedometer over the target's route and settles whether the device
 * now holds it. The calls of the three routes are reduced to a common 1, 0 or -1, which the try
 * turns into a PresWrite, reading the device back when the answer is neither 1 nor -1. A refusal
 * by the service is handled apart from the try, as an abnormal report and a log line.
 */
#include "PrescriptionWrite.h"

#include <ctime>

#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "Trelm_NewDlg.h"
#include "platform/dev/OrderAbort.h"
#include "platform/win/WallClock.h"

namespace {

// 1 taken, 0 refused or unanswered, -1 the adapter's link went.
int Write(IComOperation& op, const PresTarget& target, const PrescriptionInfo& p) {
  // Only the adapter's call passes its own code through; the other two yield 1 or 0, so LinkLost
  // cannot come from the HID or serial route.
  switch (target.route) {
    case PresRoute::Adapter: return op.SetPrescriptionBlue(target.port, p, target.link);
    case PresRoute::Hid: return op.GixHidUsbSetPrescription(target.hid, p) ? 1 : 0;
    case PresRoute::Serial: return op.SetPrescription(target.port, p) ? 1 : 0;
  }
  return 0;
}

// 1 read into `held`, 0 not, -1 the adapter's link went.
int ReadBack(IComOperation& op, const PresTarget& target, PrescriptionInfo& held) {
  switch (target.route) {
    case PresRoute::Adapter: return op.GetPrescriptionBlue(target.port, &held, target.link);
    case PresRoute::Hid: return op.GixHidUsbGetPrescription(target.hid, &held) ? 1 : 0;
    case PresRoute::Serial: return op.GetPrescription(target.port, &held) ? 1 : 0;
  }
  return 0;
}

CString Now() {
  const std::time_t now = plat::WallSeconds();
  std::tm tm{};
  localtime_r(&now, &tm);
  wchar_t text[32];
  std::wcsftime(text, 32, L"%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

}  // namespace

// SamePrescription does not look at the id, so it is compared here: ids 11 and 12 with identical
// tasks do not match.
bool HoldsPrescription(const PrescriptionInfo& held, const PrescriptionInfo& p) {
  return held.recipenumber == p.recipenumber && CTrelm_NewDlg::SamePrescription(held, p);
}

PresWrite WritePrescriptionTry(const DeviceObject<IComOperation>& device, const PresTarget& target,
                               const PrescriptionInfo& p) {
  // Declared before the hold on the device, so it outlives that hold and spans both the write and
  // the read-back.
  const plat::dev::OrderGroup whole;
  if (!whole.Runs()) return PresWrite::NotRun;
  const auto op = device.Hold();
  if (!op) return PresWrite::NotHeld;
  const int written = Write(*op, target, p);
  if (written == 1) return PresWrite::Held;
  if (written == -1) return PresWrite::LinkLost;
  // No answer, or one that did not say so: the device may hold it all the same (the
  // answer was lost on its way), and then it is the device's prescription.
  PrescriptionInfo held;
  const int read = ReadBack(*op, target, held);
  // Whether the device took the write stays unknown in this case.
  if (read == -1) return PresWrite::LinkLost;
  if (read != 1 || !HoldsPrescription(held, p)) return PresWrite::NotHeld;
  Log().Log(1, "处方设置的应答未到，读回的处方[%d]与写入的一致", p.recipenumber);
  return PresWrite::Held;
}

void ReportPrescriptionRefused(CTrelm_NewDlg& w, const PrescriptionReportStep& step, const char* message, int code) {
  // With code 5 the text ends in "iRet = 5", after the service's message.
  CString report = step.reportHead;
  report += CClientUtil::AnsiToCString(message);
  report.AppendFormat(L"   iRet = %d", code);
  const GixBindQueryInfo& user = w.m_GixAllData.m_BindQueryInfo;
  w.SendAbnormalReport(Now(), report, user.userid, CClientUtil::AnsiToCString(user.nickname));
  Log().Log(1, step.logLine);
}
