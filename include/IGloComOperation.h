#pragma once
#include <vector>

#include "HealthReadings.h"
#include "HidDevicePath.h"
#include "TrelmExport.h"
#include "ZolviHealthPulicOrder.h"

// The glucose meter's operations interface, handed out by SUCRA100's factory
// DynamicCreateGloInstance and taken back by DynamicReleaseGloIns. The meter is also an
// order class: its HID and adapter orders come from the base.
class TRELM_EXPORT IGloComOperation : public CZolviHealthPulicOrder {
 public:
  IGloComOperation();
  ~IGloComOperation() override;

  // Slots in the client's order (after the handler's onDataArrival and the destructor);
  // port is the COM port number.
  virtual bool GetMachineInfo(int* port, MachineInfo* info) = 0;
  // date "yyyy/mm/dd", time "hh:mm:ss" (64 bytes each).
  virtual bool GetDateTime(int* port, char* date, char* time) = 0;
  virtual bool Reserved4(void*, void*) = 0;
  virtual bool SetDateTime(int* port, char* date, char* time) = 0;
  virtual bool Reserved6(void*, void*) = 0;
  // Readings into an array of kGloRecordCapacity; count is the number read.
  virtual bool GetGloData(int* port, GloData* records, int* count) = 0;
  virtual bool GetGloDataVector(int* port, std::vector<GloData>& records) = 0;
  virtual bool Reserved9(void*, void*, void*, void*) = 0;
  virtual bool SendCommand16(int* port, int value) = 0;
  virtual bool GetRegisterInfo(int* port, int* out) = 0;
  virtual bool GloHidGetAllData(HidDevicePath path, GloData* records, int* count) = 0;
  // Through the Bluetooth adapter: 1 read, 2 the adapter answered instead, 0 nothing.
  virtual int GloHBlueGetAllData(int* port, GloData* records, int* count) = 0;
};

extern "C" {
TRELM_EXPORT IGloComOperation* DynamicCreateGloInstance(unsigned model);
TRELM_EXPORT void DynamicReleaseGloIns();
}
