#pragma once
#include <vector>

#include "GixRecords.h"
#include "HealthReadings.h"
#include "TrelmExport.h"

// The blood-pressure monitor's operations interface, handed out by SPHYG100's factory
// DynamicCreateInstance and taken back by DynamicRelease.
class TRELM_EXPORT IBloodComOperation {
 public:
  IBloodComOperation();
  IBloodComOperation(const IBloodComOperation&);
  IBloodComOperation& operator=(const IBloodComOperation&);
  virtual ~IBloodComOperation();

  // Slots in the client's order; port is the COM port number.
  virtual bool GetMachineSerialNum(int* port, char* serial) = 0;
  virtual bool GetMachineInfo(int* port, MachineInfo* info) = 0;
  // date "yyyy/mm/dd", time "hh:mm:ss" (64 bytes each).
  virtual bool GetDateTime(int* port, char* date, char* time) = 0;
  virtual bool GetTimeZone(int* port, int* zone) = 0;
  virtual bool GetMemNumSingle(int* port, int* a, int* b) = 0;
  virtual bool GetMemNumDouble(int* port, int* a, int* b, int* c, int* d) = 0;
  // User 1's and user 2's readings into arrays of kBloodRecordsPerUser.
  virtual bool GetBloodEveryDataFirst(int* port, int* count, BloodData* records, int* outCount) = 0;
  virtual bool GetBloodDataVector(int* port, int count, std::vector<BloodData>& records) = 0;
  virtual bool GetBloodData(int* port, int* count, BloodData* records, int* outCount) = 0;
  virtual bool GetBloodDataVector2(int* port, int count, std::vector<BloodData>& records) = 0;
  virtual bool SetMachineTime(int* port, char* date, char* time) = 0;
  virtual bool SetTimeZone(int* port, int* zone) = 0;
  // The Bluetooth adapter: 1 answered, 0 no answer, -1 the link is gone.
  virtual int GetMachineInfoBlueToothAdapter(int* port, MachineInfo* info) = 0;
  virtual bool GetAdapterId(int* port, char* id) = 0;
  virtual bool GetAdapterVertion(int* port, char* version) = 0;
  // The raw scan reply into a buffer of kScanReplyCapacity bytes.
  virtual bool GetBlueToothDeviceNames(int* port, unsigned char* buffer, int* count) = 0;
  virtual bool ConnectBlueToothDevice(int* port, int unused, int* number) = 0;
  virtual bool UnlinkBlueToothDevice(int* port, int unused) = 0;
  virtual bool OpenBlueToothDataChannel(int* port, int unused) = 0;
  virtual bool RestartBlueToothAdapter(int* port) = 0;
  virtual bool CheckConnectAnswer(int unused) = 0;

  static constexpr int kScanReplyCapacity = 4096;
};

extern "C" {
TRELM_EXPORT IBloodComOperation* DynamicCreateInstance(unsigned model);
TRELM_EXPORT void DynamicRelease();
}
