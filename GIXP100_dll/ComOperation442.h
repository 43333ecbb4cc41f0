#pragma once
#include "ComOperationBase.h"

// The RX442 family: the HID orders of slots 1-30 come from the order class; these are
// the operations of the Bluetooth RX442 behind the USB Bluetooth adapter, which speak
// old-protocol RX442 frames packed into adapter frames.
class TRELM_EXPORT CComOperation442 : public CComOperationBase {
 public:
  bool GetData(int port, CommhosuInfo* records, int* recordCount, int kind, int* startPacket, const char* lastDate,
               const char* lastTime, const char* deviceDateTime, const char* firmwareCode) override;
  bool GetMachineInfo(int port, MachineInfo* info) override;
  bool GetMorvekD1(int port, int* bound) override;
  bool SetMorvekD1(int port, int bind) override;
  bool SaveDayData(int port) override;
  bool SaveHourData(int port) override;
  bool GetCurrentDayAndHourAddress(int port, int* days, int* hours, int* prescriptions) override;
  bool GetPresEveryData(int port, PresEveryData* results, int* resultCount, int* startPacket, const char* lastDate,
                        int lastTime, const char* deviceDateTime, int firmwareCode) override;
  int GetConfigPara(int port, MachineInfo info, GixConfigInfo* config, int link) override;
  int SetConfigPara(int port, MachineInfo info, GixConfigInfo config, int link) override;
  int GetSerialNumBlue(int port, MachineInfo* info, int link) override;
  int GetDataAndTime(int port, char* date, char* time, int link) override;
  int SetDataAndTime(int port, const char* date, const char* time, int link) override;
  int GetPrescriptionBlue(int port, PrescriptionInfo* prescription, int link) override;
  int SetPrescriptionBlue(int port, PrescriptionInfo prescription, int link) override;
  int ConnectEndBlue(int port, int link) override;
  int GetElectricityBlue(int port, int link, float& volts) override;
  bool onDataArrivalBlue() override;

 private:
  // A built RX442 frame, packed for the adapter.
  struct Request {
    unsigned char bytes[48] = {};
    int length = 0;
  };
  static Request Packed(int command, int value = 0);
  static void Pack(Request& r);
  // The base's exchange on a freshly opened port, with the relayed RX442 bytes of an answer
  // (1) unpacked into m_unpacked.
  int Exchange(const Request& r, int port, int firstWait, int pollWait);
  // The bulk reads: request, the device's long preparation (read while waiting), gather.
  bool BulkRead(int port, int command, int waitMs, bool (*complete)(const unsigned char*, int));
  void Unpack();

  unsigned char m_unpacked[kReadBufferSize];
  int m_unpackedLength = 0;
};

// Room the caller gives the bulk reads: 744 hour or 31 day records, 31 results.
constexpr int kRx442HourRecords = 744;
constexpr int kRx442DayRecords = 31;
