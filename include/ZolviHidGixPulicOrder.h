#pragma once
#include <atomic>
#include <memory>

#include "GixRecords.h"
#include "HidDevicePath.h"
#include "SerialPortHandler.h"
#include "TrelmExport.h"

// The pedometer library's own classes that every operation object holds.
class CSerialPort;
class CZolviHidPort;

// The frame test that the order class's own onDataArrival applies to gathered bytes.
struct TRELM_EXPORT CZolviFrameChecker {
  bool Check(unsigned char* buffer, int length, int packet) const;
};

// Base of every pedometer operation object: the members all operations share and the
// HID orders of the RX442 family (slots 1 to 30).
class TRELM_EXPORT CZolviHidGixPulicOrder : public CSerialPortHandler {
 public:
  static constexpr int kReadBufferSize = 40960;

  CZolviHidGixPulicOrder();
  CZolviHidGixPulicOrder(const CZolviHidGixPulicOrder&) = delete;
  CZolviHidGixPulicOrder& operator=(const CZolviHidGixPulicOrder&) = delete;

  bool onDataArrival() override;

  virtual bool GixHidUsbGetMachineInfo(HidDevicePath path, MachineInfo* info);
  virtual bool GixHidUsbGetConfigInfo(HidDevicePath path, GixConfigInfo* config);
  virtual bool GixHidUsbSetConfigInfo(HidDevicePath path, GixConfigInfo config);
  virtual bool GixHidUsbGetDateTime(HidDevicePath path, char* date, char* time);
  virtual bool GixHidUsbSetDateTime(HidDevicePath path, const char* date, const char* time);
  virtual bool GixHidUsbGetPrescription(HidDevicePath path, PrescriptionInfo* prescription);
  virtual bool GixHidUsbSetPrescription(HidDevicePath path, PrescriptionInfo prescription);
  virtual bool GixHidUsbGetPresSwitch(HidDevicePath path, int* on);
  virtual bool GixHidUsbSetPresSwitch(HidDevicePath path, unsigned* on);
  virtual bool GixHidUsbGetVoltage(HidDevicePath path, float* volts);
  virtual bool GixHidUsbSaveDay(HidDevicePath path);
  virtual bool GixHidUsbSavePres(HidDevicePath path);
  virtual bool GixHidUsbSaveHour(HidDevicePath path);
  virtual bool GixHidUsbIsBind(HidDevicePath path, bool* bound);
  virtual bool GixHidUsbBind(HidDevicePath path, bool bind);
  virtual bool GixHidUsbUnLinkDevice(HidDevicePath path);
  virtual bool GixHidUsbGetPacketCount(HidDevicePath path, int* days, int* hours, int* prescriptions);
  virtual int GixHidUsbGetStepData(HidDevicePath path, CommhosuInfo* records, int* recordCount, int kind,
                                   int* startPacket, const char* lastDate, const char* lastTime,
                                   const char* deviceDateTime);
  virtual int GixHidUsbGetPresEveryData(HidDevicePath path, PresEveryData* results, int* count);
  virtual bool SetNewProtocol(bool on);
  virtual bool GixHidUsbLinkDevice(HidDevicePath path);
  virtual bool GixHidUsbGetVoltageNew(HidDevicePath path, int* first, int* second);
  virtual bool GixHidUsbGetHardWare(HidDevicePath path, char* maker);
  virtual bool GixHidUsbCommand0C(HidDevicePath path);
  virtual bool GixHidUsbCommand0D(HidDevicePath path);
  virtual bool GixHidUsbCommand10(HidDevicePath path);
  virtual bool GixHidUsbGetVersion(HidDevicePath path, MachineInfo* info);
  virtual bool GixHidUsbGetDay3Night4(HidDevicePath path, GixConfigInfo* config);
  virtual bool GixHidUsbSetDay3Night4(HidDevicePath path, GixConfigInfo* config);
  virtual bool GixHidUsbBootReady(HidDevicePath path);

  const wchar_t* GixHidUsbGetValidDevicePath(HidDevicePath path);
  bool GixHidUsbInitPort(const wchar_t* path);
  void GixHidUsbClosePort();
  bool GixHidUsbSendPrescriptionPart(HidDevicePath path, int part, PrescriptionInfo prescription);

 protected:
  ~CZolviHidGixPulicOrder();

  // Slot 0's polling, shared with the operation classes: up to 20 polls of the queued
  // input, each read appended to m_readBuffer and tested with check.
  bool GatherReply(bool (*check)(unsigned char* buffer, int length, int packet));

  unsigned char m_readBuffer[kReadBufferSize];
  std::unique_ptr<CSerialPort> m_port;  // the serial or adapter port
  int m_readLength = 0;
  int m_packetIndex = 0;
  char m_dateText[64] = {};
  CZolviHidPort* m_hidPort = nullptr;
  CZolviFrameChecker m_frameChecker;
  // Written by the reading thread, read by the client's progress thread (GetReadProgress).
  std::atomic<int> m_readProgress{0};
  std::atomic<int> m_readKind{0};
  bool m_adapterNotice = false;
  bool m_newProtocol = false;
  int m_timeZone = 8;
};
