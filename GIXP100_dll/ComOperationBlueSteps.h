#pragma once
#include <vector>

#include "ComOperationBase.h"

// One device day gathered by a step download of the RX868 or RX862.
struct BlueDayNode {
  char dayText[64] = {};                       // package path: YYYYMMDD of the device day
  GixBaseDataBlue day{};                       // the day record
  std::vector<GixBaseDataBlue> hourRecords;    // per-hour, stamped with the hour's start
  std::vector<GixBaseDataBlue> stepHours;      // as received (running totals), with steps
  std::vector<GixBaseDataBlue> allHours;       // package path: every record received
  void Clear() { *this = BlueDayNode{}; }
};

// Room the caller gives GetDataBlue: a package walk accepts at most 793 hour records,
// the date path at most 32 days of 25 records.
constexpr int kBlueDayCapacity = 800;
constexpr int kBlueHourCapacity = 800;
constexpr int kBlueRawCapacity = 800;

// The RX868 adds the date path (slot 85) in front of the steps it shares with the RX862.
class TRELM_EXPORT CComOperation868DatePath : public CComOperationBase {
 public:
  // 85
  virtual int GetDataBlueByDate(GixBaseDataBlue* days, int* dayCount, GixBaseDataBlue* hours, int* hourCount,
                                const char* lastText, const char* dayStartText, const char* nowText) = 0;
};

// The step download of the RX868 and RX862 (slot 32) with its steps as virtual
// operations after the base's slots, in the models' order. Is868 selects the RX868's
// validity test, package timing and first-day correction.
template <class Base, bool Is868>
class TRELM_EXPORT CBlueStepDownload : public Base {
 public:
  int GetDataBlue(int port, GixBaseDataBlue* days, int* dayCount, GixBaseDataBlue* hours, int* hourCount,
                  GixBaseDataBlue* raw, int* rawCount, MachineInfo info, int* startPackage, const char* lastText,
                  const char* dayStartText, const char* nowText, void* unused, int link,
                  int* currentPackage) override;
  int GetDayDataBlue(int port, GixBaseDataBlue* out, int link, bool byPackage) override;

  virtual int GetDataBlueByPackage(GixBaseDataBlue* days, int* dayCount, GixBaseDataBlue* hours, int* hourCount,
                                   GixBaseDataBlue* raw, int* rawCount, int* startPackage, const char* lastText,
                                   const char* dayStartText, const char* nowText, int* currentPackage);
  virtual int GetHourDataOfDay(int year, int month, int day, int startHour, std::vector<GixBaseDataBlue>& cumulative,
                               std::vector<GixBaseDataBlue>& perHour);
  virtual void ShiftHourStampBack(GixBaseDataBlue* record);
  virtual int FindLatestHourByPackage(GixBaseDataBlue* out, int* found, const std::vector<long long>& stamps);
  virtual int FillDayNodes();
  virtual std::vector<long long> BuildDayHourStamps(int year, int month, int day, int hour);
  virtual int GetCurrentDayBlue(bool byPackage, int* package, GixBaseDataBlue* out);
  virtual void CollectDaysAndHours(GixBaseDataBlue* days, int* dayCount, GixBaseDataBlue* hours, int* hourCount);
  virtual GixBaseDataBlue DayTotalsFromNode(BlueDayNode node);

 protected:
  // One request of the download on the open port, with the download's pauses.
  int Request(const unsigned char* frame, int length, int firstWait, int pollWait);
  int RequestHourPackage(int package, int firstWait, int pollWait, GixBaseDataBlue& record, bool& parsed);

  std::vector<BlueDayNode> m_dayNodes;
  int m_linkNumber = 0;
  int m_portNumber = 0;
  int m_hourPackage = -1;
};

class TRELM_EXPORT CComOperation868 : public CBlueStepDownload<CComOperation868DatePath, true> {
 public:
  int GetDataBlueByDate(GixBaseDataBlue* days, int* dayCount, GixBaseDataBlue* hours, int* hourCount,
                        const char* lastText, const char* dayStartText, const char* nowText) override;
};

class TRELM_EXPORT CComOperation862 : public CBlueStepDownload<CComOperationBase, false> {
 public:
  CComOperation862() { m_spare = 0; }

 private:
  unsigned char m_spare;
};
