#pragma once
#include <functional>
#include <vector>

#include "IBloodComOperation.h"
#include "SerialPort.h"

// The blood-pressure monitor in the DLE-framed protocol (every operation wrapped in a
// connect start and a connect end), and the Bluetooth adapter that every model drives.
class CBloodComOperationBase : public IBloodComOperation, public CSerialPortHandler {
 public:
  static constexpr int kReceiveCapacity = 6144;

  CBloodComOperationBase();
  ~CBloodComOperationBase() override;

  bool GetMachineSerialNum(int* port, char* serial) override;
  bool GetMachineInfo(int* port, MachineInfo* info) override;
  bool GetDateTime(int* port, char* date, char* time) override;
  bool GetTimeZone(int* port, int* zone) override;
  bool GetMemNumSingle(int* port, int* a, int* b) override;
  bool GetMemNumDouble(int* port, int* a, int* b, int* c, int* d) override;
  bool GetBloodEveryDataFirst(int* port, int* count, BloodData* records, int* outCount) override;
  bool GetBloodDataVector(int* port, int count, std::vector<BloodData>& records) override;
  bool GetBloodData(int* port, int* count, BloodData* records, int* outCount) override;
  bool GetBloodDataVector2(int* port, int count, std::vector<BloodData>& records) override;
  bool SetMachineTime(int* port, char* date, char* time) override;
  bool SetTimeZone(int* port, int* zone) override;

  int GetMachineInfoBlueToothAdapter(int* port, MachineInfo* info) override;
  bool GetAdapterId(int* port, char* id) override;
  bool GetAdapterVertion(int* port, char* version) override;
  bool GetBlueToothDeviceNames(int* port, unsigned char* buffer, int* count) override;
  bool ConnectBlueToothDevice(int* port, int unused, int* number) override;
  bool UnlinkBlueToothDevice(int* port, int unused) override;
  bool OpenBlueToothDataChannel(int* port, int unused) override;
  bool RestartBlueToothAdapter(int* port) override;
  bool CheckConnectAnswer(int unused) override;

  // Gathers a DLE reply into the receive buffer.
  bool onDataArrival() override;

  bool ConnectStart(int* port);
  bool ConnectEnd(int* port);

 protected:
  using Parse = std::function<void(unsigned char* reply, int length)>;
  using RecordParse = std::function<void(std::vector<int>& bytes)>;

  // Fill count 0 and the port open at the libraries' line speed.
  bool OpenPort(int* port);
  void ClearReceive();
  bool Send(const unsigned char* bytes, int count);
  // The reply wait: `runs` receive polls, `retryMs` apart.
  bool Await(int runs, int retryMs);
  // ConnectStart, then the command frame and its pause; false when the start failed.
  bool StartCommand(int* port, int command, int pauseMs);
  // ConnectStart, one command frame, the reply after `pauseMs`, `parse`, ConnectEnd.
  bool Wrapped(int* port, int command, int pauseMs, int retryMs, const char* timeoutLog, const Parse& parse);
  // ConnectStart, the record command, the record reply (3 runs, `retryMs` apart), `parse`,
  // ConnectEnd.
  bool RecordRead(int* port, int command, int pauseMs, int retryMs, const char* timeoutLog, const RecordParse& parse);
  // The set-time exchange over six bytes made by `sixBytes`.
  bool SetTime(int* port, char* date, char* time, int (*sixBytes)(char*, char*, unsigned char*),
               const char* timeoutLog);
  bool RecordPoll();

  // Adapter waits: the receive poll with 100 ms empty polls, and the variant that stops at
  // the adapter's link-gone notification.
  bool AdapterWait();
  bool NotifiedWait();
  // Open, clear, send the adapter frame of `type`, 10 ms, then the adapter wait.
  bool AdapterOrder(int* port, const unsigned char* frame, int size, int runs);

  unsigned char m_RecvBuf[kReceiveCapacity];
  unsigned char m_ConnectAnswer[8];  // the last Bluetooth connect answer
  int m_iLinkState = -1;
  CSerialPort m_SerialPort;
  int m_nRecvLen = 0;
  int m_nIdleCount = 0;
  std::vector<int> m_vecFrameBytes;
  bool m_bNotified = false;
};

// DLE protocol with the QM8X6 record layout and plain (not BCD) clock bytes.
class CBloodComOperation8X6 : public CBloodComOperationBase {
 public:
  bool GetBloodEveryDataFirst(int* port, int* count, BloodData* records, int* outCount) override;
  bool GetBloodData(int* port, int* count, BloodData* records, int* outCount) override;
  bool SetMachineTime(int* port, char* date, char* time) override;
};

// Short 4-byte orders: 10 order 00 00.
class CBloodComOperation85X : public CBloodComOperationBase {
 public:
  bool GetMachineSerialNum(int* port, char* serial) override;
  bool GetMachineInfo(int* port, MachineInfo* info) override;
  bool GetDateTime(int* port, char* date, char* time) override;
  bool GetTimeZone(int* port, int* zone) override;
  bool GetMemNumDouble(int* port, int* a, int* b, int* c, int* d) override;
  bool GetBloodEveryDataFirst(int* port, int* count, BloodData* records, int* outCount) override;
  bool GetBloodData(int* port, int* count, BloodData* records, int* outCount) override;
  bool SetMachineTime(int* port, char* date, char* time) override;
  bool SetTimeZone(int* port, int* zone) override;
  virtual bool GetSoftVersion(int* port, char* version);
  // user: its first byte is the user number (1 or 2).
  virtual bool GetBloodAllData(int* port, const char* user, BloodData* records, int* count);

  bool onDataArrival() override;
  bool ConnectStart(int* port);
  bool ConnectEnd(int* port);

 protected:
  // Open, clear, the short order, the reply after `pauseMs` (`runs` runs, `retryMs` apart).
  bool ShortOrder(int* port, int order, int pauseMs, int runs, int retryMs);
  bool AllDataWait();

  int m_iTimeZone = 8;
};
