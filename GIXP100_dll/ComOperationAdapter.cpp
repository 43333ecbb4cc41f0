// The base's defaults of the model-specific adapter slots and the reserved slots; the
// shared adapter operations are in ComOperationBlue.cpp.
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
  // A caller that loops over the count without looking at the result then finds no records.
  if (recordCount) *recordCount = 0;
  return false;
}
// Returns 1 without writing to either reference, so a caller sees the values it passed in.
// CComOperation988 overrides this with a real exchange.
int CComOperationBase::GetDayHourPackageBlue(int, int&, int&) { return 1; }
int CComOperationBase::GetDayDataBlue(int, GixBaseDataBlue*, int, bool) { return 0; }


// The reserved slots take their arguments, send nothing and return 1, the value the adapter
// operations use for success. A caller cannot tell from the result that nothing was done.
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
  // The text arrives by value, so this empties the method's own copy.
  text.Empty();
  return 1;
}

// Defaulted here and not in the class, so that the one definition of each is emitted in this unit
// and other code links to it.
IComOperation::IComOperation() = default;
IComOperation::~IComOperation() = default;
