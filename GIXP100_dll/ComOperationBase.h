#pragma once
#include <functional>

#include "GixType.h"
#include "IComOperation.h"
#include "RingWalk.h"
#include "SerialPort.h"

// How a serial packet download takes each packet of its walk.
struct RingRead {
  const char* timeoutLine;  // logged when a packet gets no reply
  int command;              // 0x50 hour, 0x52 day, 0x54 prescription day
  int stopAbove;            // leave once the record count exceeds it; -1: never
  int capacity;             // records the caller's array holds for this read
  // Parses m_readBuffer into element `count`; true when it held a record.
  std::function<bool(int& count)> parse;
};

// The serial operations of every model (slots 35-52), the reply gathering of slot 0,
// and the exchange steps around them: open, connect start, request/reply, connect end.
class TRELM_EXPORT CComOperationBase : public IComOperation {
 public:
  CComOperationBase();
  ~CComOperationBase() override;

  bool onDataArrival() override;

  int GetData988(int port, int unused, CommhosuInfo* records, int* recordCount, PresEveryData* results,
                 int* resultCount, int kind, int* startPackage, const char* lastText, const char* dayStartText,
                 const char* nowText, int unused2) override;
  int GetDataBlue(int port, GixBaseDataBlue* days, int* dayCount, GixBaseDataBlue* hours, int* hourCount,
                  GixBaseDataBlue* raw, int* rawCount, MachineInfo info, int* startPackage, const char* lastText,
                  const char* dayStartText, const char* nowText, void* unused, int link,
                  int* currentPackage) override;
  bool GetData(int port, CommhosuInfo* records, int* recordCount, int kind, int* startPacket, const char* lastDate,
               const char* lastTime, const char* deviceDateTime, const char* firmwareCode) override;

  bool GetInitData(int port, CommHosuInitInfo* info) override;
  bool SetInitData(int port, CommHosuInitInfo info) override;
  bool GetMachineInfo(int port, MachineInfo* info) override;
  bool GetWarrantyDate(int port, char* out) override;
  bool GetDay3Night4(int port, DAY3NIGHT4* periods) override;
  bool SetDay3Night4(int port, DAY3NIGHT4 periods) override;
  bool GetMorvekD1(int port, int* value) override;
  bool SetMorvekD1(int port, int value) override;
  bool SaveDayData(int port) override;
  bool SaveHourData(int port) override;
  bool GetCurrentDayAndHourAddress(int port, int* day, int* hour, int* third) override;
  int GetDayHourPackageBlue(int port, int& dayPackage, int& hourPackage) override;
  bool GetPrescription(int port, PrescriptionInfo* prescription) override;
  bool SetPrescription(int port, PrescriptionInfo prescription) override;
  bool SavePrescriptionMorvek(int port) override;
  bool GetPresEveryData(int port, PresEveryData* results, int* resultCount, int* startPacket, const char* lastDate,
                        int lastTime, const char* deviceDateTime, int firmwareCode) override;
  bool GetPresSwitchStat(int* port, int* state) override;
  bool SetPresSwitchStat(int* port, int* state) override;
  bool GetReadProgress(int& percent, int& kind) override;

  int GetConfigPara(int port, MachineInfo info, GixConfigInfo* config, int link) override;
  int SetConfigPara(int port, MachineInfo info, GixConfigInfo config, int link) override;
  int GetSerialNumBlue(int port, MachineInfo* info, int link) override;
  int GetDataAndTime(int port, char* date, char* time, int link) override;
  int SetDataAndTime(int port, const char* date, const char* time, int link) override;
  int GetPrescriptionBlue(int port, PrescriptionInfo* prescription, int link) override;
  int SetPrescriptionBlue(int port, PrescriptionInfo prescription, int link) override;
  int ConnectEndBlue(int port, int link) override;
  int SaveHourDataBlue(int port, int link) override;
  int GetDayDataBlue(int port, GixBaseDataBlue* out, int link, bool byPackage) override;
  int SetDisplayModeBlue(int port, int mode, int link) override;
  int GetDisplayModeBlue(int port, int& mode, int link) override;
  int ClearDataBlue(int port, int link) override;
  int GetElectricityBlue(int port, int link, float& volts) override;
  int SaveDayData988(int port, int unused) override;
  int SaveHourData988(int port, int unused) override;
  int GetBind988(int port, bool& bound) override;
  int SetBind988(int port, int value) override;
  int GetElectricity442(int port, int unused, float& volts) override;

  int Reserved73(int, int, int) override;
  int Reserved74(int, GixConfigInfo, int) override;
  int Reserved75(int, int, int) override;
  int Reserved76(int, DAY3NIGHT4, int) override;
  int Reserved77(int, int, int) override;
  int Reserved78(int, PrescriptionInfo, int) override;
  int Reserved79(int, int, int) override;
  int Reserved80(int, int, int) override;
  int Reserved81(int, int, int, int, int, int, int, int, int) override;
  int Reserved82(int, int, int, int) override;
  int FreeBuffer(CString text) override;

  // 84
  virtual bool onDataArrivalBlue();

  bool OpenPort(int port);
  bool OpenPortFresh(int port);
  void ClosePort();
  bool ConnectStart(int port);
  bool ConnectEnd(int port);

 protected:
  // One exchange of a serial operation.
  struct Exchange {
    const char* timeoutLine;
    int firstPause;
    int retryPause;
    bool endOnTimeout;  // send connect end after a time-out
  };
  // CS, clear buffer, the frame, the reply wait, then onReply (false: stop without CE)
  // and the result of CE.
  bool Transact(int port, const unsigned char* frame, int length, const Exchange& exchange,
                const std::function<bool()>& onReply = {});
  bool SendFrame(const unsigned char* frame, int length);
  // After a written frame: the first pause, then up to three gatherings with the
  // retry pause after each failed one.
  bool WaitReply(int firstPause, int retryPause);
  void ClearReadBuffer();

  // The packet walk of the step and prescription-day downloads; returns the result of
  // connect end, or false on a time-out.
  bool ReadRing(int port, const RingWalk& walk, const RingRead& read, int* count);
  // GetPresEveryData on a ring of prescription-day packets (31, or the RX968's 22).
  bool ReadPrescriptionDays(int ring, const char* timeoutLine, int port, PresEveryData* results, int* resultCount,
                            int* startPacket, const char* lastDate, const char* deviceDateTime);
  // ---- Bluetooth adapter exchanges (ComOperationBlue.cpp) ----
  // One request on the open adapter port: clear the receive buffer, write, sleep the
  // first wait, then up to `gatherings` gatherings with the poll wait between them.
  // 1 answer, 0 no complete answer, -1 the adapter's link-lost notice.
  int BlueRequest(const unsigned char* frame, int length, int firstWait, int pollWait, int gatherings = 3);
  // The same on a freshly opened port that is closed again before it returns; 0 when
  // the port cannot be opened.
  int BlueExchange(int port, const unsigned char* frame, int length, int firstWait, int pollWait,
                   int gatherings = 3);
  // Up to `gatherings` runs of onDataArrivalBlue, the poll wait between them, stopping at
  // the adapter's notice: 1 answer, 0 none, -1 the notice.
  int GatherAnswer(int gatherings, int pollWait);
  // Sleeps up to ms while moving whatever the port queues into m_readBuffer, so a long
  // answer is not held back by the tty's small input queue; returns early once
  // `complete` accepts what has arrived.
  void GatherWhileWaiting(int ms, bool (*complete)(const unsigned char* buffer, int length));
  // The gatherer of onDataArrivalBlue (slot 84) with the reply check of the model.
  bool GatherBlue(int (*check)(unsigned char* buffer, int length, int spare));

  // GetData of the serial models, with the rings and parsers of the model's row of the
  // model table (ComOperationModels.cpp).
  bool DownloadSteps(GIXTYPE model, int port, CommhosuInfo* records, int* recordCount, int kind, int* startPacket,
                     const char* lastDate, const char* lastTime, const char* deviceDateTime,
                     const char* firmwareCode);
};
