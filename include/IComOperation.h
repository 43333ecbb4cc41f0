/*
 * Declares a stateless abstract interface: the operations from slot 31 on are pure virtual, so a
 * concrete class must implement them all, reserved ones included, before it can be created.
 * Results come back through pointers or references, while the return value tells how the call
 * went. Settings are passed as whole records by value, so changing a record's size changes the
 * call, and both sides must be rebuilt together. The destructor is pure too but still needs a
 * body, because derived destructors call it.
 */
#pragma once
#include "GixRecords.h"
#include "TrelmExport.h"
#include "ZolviHidGixPulicOrder.h"
#include "platform/win/String.h"

// The operations interface through which the client drives every pedometer, whatever
// its transport. The client knows the operations only by their order, which is fixed:
// slot 0 onDataArrival and slots 1-30 (HID orders) come from the bases, then these.
// Adapter operations answer 1 (done), 0 (failed) or -1 (the adapter's notice).
class TRELM_EXPORT IComOperation : public CZolviHidGixPulicOrder {
 public:
  IComOperation();

  // 31
  virtual int GetData988(int port, int unused, CommhosuInfo* records, int* recordCount, PresEveryData* results,
                         int* resultCount, int kind, int* startPackage, const char* lastText,
                         const char* dayStartText, const char* nowText, int unused2) = 0;
  // 32
  virtual int GetDataBlue(int port, GixBaseDataBlue* days, int* dayCount, GixBaseDataBlue* hours, int* hourCount,
                          GixBaseDataBlue* raw, int* rawCount, MachineInfo info, int* startPackage,
                          const char* lastText, const char* dayStartText, const char* nowText, void* unused,
                          int link, int* currentPackage) = 0;
  // 33
  virtual bool GetData(int port, CommhosuInfo* records, int* recordCount, int kind, int* startPacket,
                       const char* lastDate, const char* lastTime, const char* deviceDateTime,
                       const char* firmwareCode) = 0;
  // 34
  virtual ~IComOperation() = 0;
  // 35-52: serial operations
  virtual bool GetInitData(int port, CommHosuInitInfo* info) = 0;
  // A record with both clock texts empty writes the settings and leaves the device clock alone;
  // fill initDate and initTime to set it as well.
  virtual bool SetInitData(int port, CommHosuInitInfo info) = 0;
  virtual bool GetMachineInfo(int port, MachineInfo* info) = 0;
  // No length is passed with the buffer, so the caller must provide enough room for the text.
  virtual bool GetWarrantyDate(int port, char* out) = 0;
  virtual bool GetDay3Night4(int port, DAY3NIGHT4* periods) = 0;
  virtual bool SetDay3Night4(int port, DAY3NIGHT4 periods) = 0;
  virtual bool GetMorvekD1(int port, int* value) = 0;
  virtual bool SetMorvekD1(int port, int value) = 0;
  virtual bool SaveDayData(int port) = 0;
  virtual bool SaveHourData(int port) = 0;
  virtual bool GetCurrentDayAndHourAddress(int port, int* day, int* hour, int* third) = 0;
  // Keeps its place as slot 46 among the serial operations despite its int result; moving it to
  // the adapter group would renumber the slots in between.
  virtual int GetDayHourPackageBlue(int port, int& dayPackage, int& hourPackage) = 0;
  virtual bool GetPrescription(int port, PrescriptionInfo* prescription) = 0;
  // A default record has taskCount 0 and recipenumber 10, so the caller must set both along with
  // the tasks.
  virtual bool SetPrescription(int port, PrescriptionInfo prescription) = 0;
  virtual bool SavePrescriptionMorvek(int port) = 0;
  // Unlike GetData, lastTime and firmwareCode are integers here, not texts, so the argument lists
  // are not interchangeable.
  virtual bool GetPresEveryData(int port, PresEveryData* results, int* resultCount, int* startPacket,
                                const char* lastDate, int lastTime, const char* deviceDateTime,
                                int firmwareCode) = 0;
  // This pair takes the port by pointer, unlike its neighbours.
  virtual bool GetPresSwitchStat(int* port, int* state) = 0;
  virtual bool SetPresSwitchStat(int* port, int* state) = 0;
  // 53
  virtual bool GetReadProgress(int& percent, int& kind) = 0;
  // 54-72: adapter operations
  virtual int GetConfigPara(int port, MachineInfo info, GixConfigInfo* config, int link) = 0;
  // Test adapter results against 1: the notice -1 converts to true, so a plain if would take it
  // for success.
  virtual int SetConfigPara(int port, MachineInfo info, GixConfigInfo config, int link) = 0;
  virtual int GetSerialNumBlue(int port, MachineInfo* info, int link) = 0;
  virtual int GetDataAndTime(int port, char* date, char* time, int link) = 0;
  virtual int SetDataAndTime(int port, const char* date, const char* time, int link) = 0;
  virtual int GetPrescriptionBlue(int port, PrescriptionInfo* prescription, int link) = 0;
  virtual int SetPrescriptionBlue(int port, PrescriptionInfo prescription, int link) = 0;
  virtual int ConnectEndBlue(int port, int link) = 0;
  virtual int SaveHourDataBlue(int port, int link) = 0;
  virtual int GetDayDataBlue(int port, GixBaseDataBlue* out, int link, bool byPackage) = 0;
  virtual int SetDisplayModeBlue(int port, int mode, int link) = 0;
  virtual int GetDisplayModeBlue(int port, int& mode, int link) = 0;
  virtual int ClearDataBlue(int port, int link) = 0;
  virtual int GetElectricityBlue(int port, int link, float& volts) = 0;
  virtual int SaveDayData988(int port, int unused) = 0;
  virtual int SaveHourData988(int port, int unused) = 0;
  // The result and the answer are separate: 1 with bound false is a successful read of an unbound
  // state, while after 0 or -1 bound should not be relied on.
  virtual int GetBind988(int port, bool& bound) = 0;
  virtual int SetBind988(int port, int value) = 0;
  virtual int GetElectricity442(int port, int unused, float& volts) = 0;
  // 73-82: reserved
  virtual int Reserved73(int, int, int) = 0;
  // The reserved slots hold FreeBuffer at 83; with one of the ten removed it would move to 82 and
  // a client calling by position would miss it.
  virtual int Reserved74(int, GixConfigInfo, int) = 0;
  virtual int Reserved75(int, int, int) = 0;
  virtual int Reserved76(int, DAY3NIGHT4, int) = 0;
  virtual int Reserved77(int, int, int) = 0;
  virtual int Reserved78(int, PrescriptionInfo, int) = 0;
  virtual int Reserved79(int, int, int) = 0;
  virtual int Reserved80(int, int, int) = 0;
  virtual int Reserved81(int, int, int, int, int, int, int, int, int) = 0;
  virtual int Reserved82(int, int, int, int) = 0;
  // 83
  virtual int FreeBuffer(CString text) = 0;
};
