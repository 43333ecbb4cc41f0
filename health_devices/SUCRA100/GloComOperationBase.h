#pragma once
#include <functional>
#include <vector>

#include "IGloComOperation.h"

// What the meter models share: the receive buffer for the meter's serial frames and the
// de-stuffed bytes of a record download.
class CGloComOperationBase : public IGloComOperation {
 public:
  static constexpr int kFrameCapacity = 16384;

  CGloComOperationBase();
  ~CGloComOperationBase() override;

  bool GetMachineInfo(int* port, MachineInfo* info) override;
  bool GetDateTime(int* port, char* date, char* time) override;
  bool Reserved4(void*, void*) override { return true; }
  bool SetDateTime(int* port, char* date, char* time) override;
  bool Reserved6(void*, void*) override { return true; }
  bool GetGloData(int* port, GloData* records, int* count) override;
  bool GetGloDataVector(int* port, std::vector<GloData>& records) override;
  bool Reserved9(void*, void*, void*, void*) override { return true; }
  bool SendCommand16(int* port, int value) override;
  bool GetRegisterInfo(int* port, int* out) override;
  bool GloHidGetAllData(HidDevicePath path, GloData* records, int* count) override;
  int GloHBlueGetAllData(int* port, GloData* records, int* count) override;

 protected:
  // The receive poll over the meter's frame buffer. (The order class's onDataArrival
  // stays the adapter's: the glucose object carries adapter orders too.)
  bool SerialDataArrival();
  // Open, clear, write `frame`, sleep `pauseMs`, await the reply (3 runs, 1 ms).
  bool SerialExchange(int* port, const unsigned char* frame, int size, int pauseMs);
  bool OpenMeterPort(int* port);
  void ClearMeterBuffer();
  // The record request and its reply after `pauseMs`, de-stuffed into m_vecFrameBytes.
  bool DownloadRecords(int* port, int pauseMs);
  bool SetDateTimeFrame(int* port, char* date, char* time, bool zoneTail);

  unsigned char m_GloRecvBuf[kFrameCapacity];
  int m_nGloRecvLen = 0;
  std::vector<int> m_vecFrameBytes;
};

class CGloComOperation807 : public CGloComOperationBase {
 public:
  bool SendCommand16(int*, int) override { return true; }
  bool GetRegisterInfo(int*, int*) override { return true; }
};

class CGloComOperation867 : public CGloComOperationBase {
 public:
  bool SetDateTime(int* port, char* date, char* time) override;
  bool GetGloData(int* port, GloData* records, int* count) override;
};

class CGloComOperation857A887 : public CGloComOperationBase {};
