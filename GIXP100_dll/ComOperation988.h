#pragma once
#include "ComOperationBase.h"

// The Bluetooth RX988: package counters (slot 46) and the day and hour download
// (slot 31). Its device frames travel packed with link byte 0.
class TRELM_EXPORT CComOperation988 : public CComOperationBase {
 public:
  int GetDayHourPackageBlue(int port, int& dayPackage, int& hourPackage) override;
  int GetData988(int port, int unused, CommhosuInfo* records, int* recordCount, PresEveryData* results,
                 int* resultCount, int kind, int* startPackage, const char* lastText, const char* dayStartText,
                 const char* nowText, int unused2) override;
};

// Room the caller gives GetData988: kind 0 up to 793 hour records, the other kinds up to
// 37 day records and their results.
constexpr int kRx988RecordCapacity = 800;
