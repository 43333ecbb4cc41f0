// The HID orders of the RX442 family and the HID port's life in the order class.
// Until they are built, every order answers "failed", as for a device that is absent.
#include "ZolviHidGixPulicOrder.h"

CZolviHidGixPulicOrder::CZolviHidGixPulicOrder() : m_readBuffer{} {}

CZolviHidGixPulicOrder::~CZolviHidGixPulicOrder() { m_port.Close(); }

bool CZolviHidGixPulicOrder::GixHidUsbGetMachineInfo(HidDevicePath, MachineInfo*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbGetConfigInfo(HidDevicePath, GixConfigInfo*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbSetConfigInfo(HidDevicePath, GixConfigInfo) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbGetDateTime(HidDevicePath, char*, char*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbSetDateTime(HidDevicePath, const char*, const char*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbGetPrescription(HidDevicePath, PrescriptionInfo*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbSetPrescription(HidDevicePath, PrescriptionInfo) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbGetPresSwitch(HidDevicePath, int*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbSetPresSwitch(HidDevicePath, unsigned*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbGetVoltage(HidDevicePath, float*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbSaveDay(HidDevicePath) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbSavePres(HidDevicePath) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbSaveHour(HidDevicePath) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbIsBind(HidDevicePath, bool*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbBind(HidDevicePath, bool) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbUnLinkDevice(HidDevicePath) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbGetPacketCount(HidDevicePath, int*, int*, int*) { return false; }
int CZolviHidGixPulicOrder::GixHidUsbGetStepData(HidDevicePath, CommhosuInfo*, int* recordCount, int, int*,
                                                 const char*, const char*, const char*) {
  if (recordCount) *recordCount = 0;
  return 0;
}
int CZolviHidGixPulicOrder::GixHidUsbGetPresEveryData(HidDevicePath, PresEveryData*, int* count) {
  if (count) *count = 0;
  return 0;
}
bool CZolviHidGixPulicOrder::SetNewProtocol(bool on) {
  m_newProtocol = on;
  return true;
}
bool CZolviHidGixPulicOrder::GixHidUsbLinkDevice(HidDevicePath) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbGetVoltageNew(HidDevicePath, int*, int*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbGetHardWare(HidDevicePath, char*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbCommand0C(HidDevicePath) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbCommand0D(HidDevicePath) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbCommand10(HidDevicePath) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbGetVersion(HidDevicePath, MachineInfo*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbGetDay3Night4(HidDevicePath, GixConfigInfo*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbSetDay3Night4(HidDevicePath, GixConfigInfo*) { return false; }
bool CZolviHidGixPulicOrder::GixHidUsbBootReady(HidDevicePath) { return false; }

const wchar_t* CZolviHidGixPulicOrder::GixHidUsbGetValidDevicePath(HidDevicePath path) { return path.devicePath; }
bool CZolviHidGixPulicOrder::GixHidUsbInitPort(const wchar_t*) { return false; }
void CZolviHidGixPulicOrder::GixHidUsbClosePort() {}
bool CZolviHidGixPulicOrder::GixHidUsbSendPrescriptionPart(HidDevicePath, int, PrescriptionInfo) { return false; }
