// Slots of the Bluetooth-adapter family and the reserved slots. The adapter
// operations themselves come with the adapter's own classes; until then the base
// answers "failed" (0) for them, like an adapter that does not answer.
#include "ComOperationBase.h"

int CComOperationBase::GetData988(int, int, CommhosuInfo*, int* recordCount, PresEveryData*, int* resultCount, int,
                                  int*, const char*, const char*, const char*, int) {
  return 1;
}
int CComOperationBase::GetDataBlue(int, GixBaseDataBlue*, int*, GixBaseDataBlue*, int*, GixBaseDataBlue*, int*,
                                   MachineInfo, int*, const char*, const char*, const char*, void*, int, int*) {
  return 0;
}
bool CComOperationBase::GetData(int, CommhosuInfo*, int* recordCount, int, int*, const char*, const char*,
                                const char*, const char*) {
  if (recordCount) *recordCount = 0;
  return false;
}
int CComOperationBase::GetDayHourPackageBlue(int, int&, int&) { return 1; }
int CComOperationBase::GetDayDataBlue(int, GixBaseDataBlue*, int, bool) { return 0; }

int CComOperationBase::GetConfigPara(int, MachineInfo, GixConfigInfo*, int) { return 0; }
int CComOperationBase::SetConfigPara(int, MachineInfo, GixConfigInfo, int) { return 0; }
int CComOperationBase::GetSerialNumBlue(int, MachineInfo*, int) { return 0; }
int CComOperationBase::GetDataAndTime(int, char*, char*, int) { return 0; }
int CComOperationBase::SetDataAndTime(int, const char*, const char*, int) { return 0; }
int CComOperationBase::GetPrescriptionBlue(int, PrescriptionInfo*, int) { return 0; }
int CComOperationBase::SetPrescriptionBlue(int, PrescriptionInfo, int) { return 0; }
int CComOperationBase::ConnectEndBlue(int, int) { return 0; }
int CComOperationBase::SaveHourDataBlue(int, int) { return 0; }
int CComOperationBase::SetDisplayModeBlue(int, int, int) { return 0; }
int CComOperationBase::GetDisplayModeBlue(int, int&, int) { return 0; }
int CComOperationBase::ClearDataBlue(int, int) { return 0; }
int CComOperationBase::GetElectricityBlue(int, int, float&) { return 0; }
int CComOperationBase::SaveDayData988(int, int) { return 0; }
int CComOperationBase::SaveHourData988(int, int) { return 0; }
int CComOperationBase::GetBind988(int, bool&) { return 0; }
int CComOperationBase::SetBind988(int, int) { return 0; }
int CComOperationBase::GetElectricity442(int, int, float&) { return 0; }
bool CComOperationBase::onDataArrivalBlue() { return false; }

int CComOperationBase::Reserved73(int, int, int) { return 1; }
int CComOperationBase::Reserved74(int, GixConfigInfo, int) { return 1; }
int CComOperationBase::Reserved75(int, int, int) { return 1; }
int CComOperationBase::Reserved76(int, DAY3NIGHT4, int) { return 1; }
int CComOperationBase::Reserved77(int, int, int) { return 1; }
int CComOperationBase::Reserved78(int, PrescriptionInfo, int) { return 1; }
int CComOperationBase::Reserved79(int, int, int) { return 1; }
int CComOperationBase::Reserved80(int, int, int) { return 1; }
int CComOperationBase::Reserved81(int, int, int, int, int, int, int, int, int) { return 1; }
int CComOperationBase::Reserved82(int, int, int, int) { return 1; }
int CComOperationBase::FreeBuffer(CString text) {
  text.Empty();
  return 1;
}

IComOperation::IComOperation() = default;
IComOperation::~IComOperation() = default;
