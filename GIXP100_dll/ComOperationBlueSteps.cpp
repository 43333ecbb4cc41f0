// Step download of the RX868 and RX862: every stored day and hour record since the
// last upload, the device's running hour totals turned into per-hour records, the day
// totals and the current day.
#include "ComOperationBlueSteps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "BlueCalendar.h"
#include "BlueStepRecords.h"
#include "DataConverter.h"
#include "GixRecordText.h"
#include "RingPlan.h"

using blue_calendar::HourStamp;

namespace {

// Packages the walk may read beyond the planned number, here two days' worth of hours.
constexpr int kWalkMargin = 48;
// Limits the days stored by the date path. A span of 31 days can ask for 33 dates, from the day
// before the last upload through today, so the limit can end that loop early.
constexpr int kMaxDayNodes = 32;
// Pauses of the download's requests (first wait, poll wait), ms.
constexpr int kByDateWait = 15, kByDatePoll = 5;
constexpr int kPackageWait868 = 20, kPackagePoll868 = 5;
constexpr int kPackageWait862 = 10, kPackagePoll862 = 3;

// `ok` is false until a reader has found a date; `hour` stays 0 when the text carries none.
struct DateParts {
  int year = 0, month = 0, day = 0, hour = 0;
  bool ok = false;
};

// YYYYMMDD at the start of a text.
DateParts ReadBareDate(const char* text) {
  // `ok` vouches only for the length. The digits are not checked, and atoi turns unreadable ones
  // into 0.
  DateParts d;
  const std::string t(text);
  if (t.size() < 8) return d;
  d.year = std::atoi(t.substr(0, 4).c_str());
  d.month = std::atoi(t.substr(4, 2).c_str());
  d.day = std::atoi(t.substr(6, 2).c_str());
  d.ok = true;
  return d;
}

// "2024/03/05 10:20[:30]" or "202403051020[30]": the slash decides.
DateParts ReadDateTime(const char* text) {
  // The hour is optional in both forms: "2024/03/05" and "20240305" give hour 0, while
  // "202403051020" gives hour 10. Minutes and seconds are ignored.
  DateParts d;
  if (!text) return d;
  if (std::strchr(text, '/')) {
    d.ok = std::sscanf(text, "%d/%d/%d %d", &d.year, &d.month, &d.day, &d.hour) >= 3;
  } else {
    d = ReadBareDate(text);
    const std::string t(text);
    if (d.ok && t.size() >= 10) d.hour = std::atoi(t.substr(8, 2).c_str());
  }
  return d;
}

// The date of the last upload: bare digits, or the first three parts between slashes.
DateParts ReadLastDate(const char* text) {
  DateParts d;
  // This check comes before the split because parts[0] to parts[2] are read below without a look
  // at the size.
  if (!text || !LastDateHasThreeParts(text, false)) return d;
  if (std::strchr(text, '/')) {
    const std::vector<std::string> parts = DataConverter::SplitText(text, "/");
    d.year = std::atoi(parts[0].c_str());
    d.month = std::atoi(parts[1].c_str());
    d.day = std::atoi(parts[2].c_str());
    d.ok = true;
    return d;
  }
  return ReadBareDate(text);
}

// Reads at most 64 characters, so a date field that fills its array without a terminator is not
// overrun. "20240305" becomes 20240305, which lets dates be compared as numbers.
long long DateNumber(const char* date) { return std::atoll(std::string(date, strnlen(date, 64)).c_str()); }

// Clamped because the date walk starts at -1: Percent(-1, 6) would be -16 and is reported as 0,
// while Percent(3, 6) gives 50.
int Percent(long long done, long long total) {
  if (total <= 0) return 0;
  return static_cast<int>(std::clamp<long long>(done * 100 / total, 0, 100));
}

// Dividing by 100 drops the two hour digits: 2024030510 becomes "20240305".
template <std::size_t N>
void StampText(char (&out)[N], long long stamp) {
  char text[24];
  std::snprintf(text, sizeof text, "%08lld", stamp / 100);
  CopyRecordText(out, text);
}

}  // namespace

// --- exchanges ---

template <class Base, bool Is868>
int CBlueStepDownload<Base, Is868>::Request(const unsigned char* frame, int length, int firstWait, int pollWait) {
  // `this->` is required here and below: Base is a template parameter, so its members are not
  // found by their bare names.
  return this->BlueRequest(frame, length, firstWait, pollWait);
}

// The return value speaks of the exchange and `parsed` of the content: an answer that holds no
// usable record gives 1 with `parsed` false. The raw answer stays in m_readBuffer, where
// FindLatestHourByPackage looks at it. `record` is untouched unless an answer came.
template <class Base, bool Is868>
int CBlueStepDownload<Base, Is868>::RequestHourPackage(int package, int firstWait, int pollWait,
                                                       GixBaseDataBlue& record, bool& parsed) {
  unsigned char frame[16] = {};
  DataConverter::PackageNumToByte(0x50, frame, 0, package, m_linkNumber);
  const int r = Request(frame, sizeof frame, firstWait, pollWait);
  parsed = false;
  if (r != 1) return r;
  ClearBaseDataBlue(record);
  parsed = DataConverter::ByteToHourOrCurrDataGotByPackNum(this->m_readBuffer, this->m_readLength, &record, 1);
  return 1;
}

// --- slot 32 and slot 63 ---

template <class Base, bool Is868>
int CBlueStepDownload<Base, Is868>::GetDataBlue(int port, GixBaseDataBlue* days, int* dayCount,
                                                GixBaseDataBlue* hours, int* hourCount, GixBaseDataBlue* raw,
                                                int* rawCount, MachineInfo info, int* startPackage,
                                                const char* lastText, const char* dayStartText, const char* nowText,
                                                void*, int link, int* currentPackage) {
  // Checked before the port is opened, so this exit has nothing to close. The remaining pointers
  // may be null.
  if (!days || !dayCount || !hours || !hourCount || !raw || !rawCount) return 0;
  if (!this->OpenPortFresh(port)) return 0;
  // Port and link are kept because later steps of the download reopen the port and build their
  // frames from these members.
  m_portNumber = port;
  m_linkNumber = link;
  // The nodes belong to one download; those of the previous call would otherwise be delivered
  // again.
  m_dayNodes.clear();
  *dayCount = *hourCount = *rawCount = 0;
  // Only the RX868 has a date path. With `if constexpr` the call is not compiled for the RX862,
  // whose base has no such method.
  if constexpr (Is868) {
    if (!IsNewerBlueFormat(info))
      return this->GetDataBlueByDate(days, dayCount, hours, hourCount, lastText, dayStartText, nowText);
  }
  return GetDataBlueByPackage(days, dayCount, hours, hourCount, raw, rawCount, startPackage, lastText, dayStartText,
                              nowText, currentPackage);
}

template <class Base, bool Is868>
int CBlueStepDownload<Base, Is868>::GetDayDataBlue(int, GixBaseDataBlue* out, int, bool byPackage) {
  // The port and link arguments are not used: the exchange runs on the values stored by
  // GetDataBlue, which must have been called before. The port is opened and closed here, so
  // callers close theirs first.
  if (!this->OpenPortFresh(m_portNumber)) return 0;
  unsigned char frame[10] = {};
  DataConverter::FormatSendDataBlue(0x54, frame, sizeof frame, 1, m_linkNumber);
  const int r = Request(frame, sizeof frame, kByDateWait, kByDatePoll);
  this->ClosePort();
  if (r != 1 || !out) return r;
  const bool parsed =
      byPackage ? DataConverter::ByteToHourOrCurrDataGotByPackNum(this->m_readBuffer, this->m_readLength, out, 2)
                : DataConverter::ByteToDayData(this->m_readBuffer, this->m_readLength, 0, nullptr, out);
  return parsed ? 1 : 0;
}

// --- date path (RX868 with older firmware) ---

int CComOperation868::GetDataBlueByDate(GixBaseDataBlue* days, int* dayCount, GixBaseDataBlue* hours,
                                        int* hourCount, const char* lastText, const char* dayStartText,
                                        const char* nowText) {
  // GetDataBlue has already opened the port, so each early exit from here to the end of the walk
  // closes it.
  if (!nowText) {
    ClosePort();
    return 0;
  }
  const int startHour = dayStartText ? std::atoi(dayStartText) : blue_calendar::kDeviceDayFirstHour;
  const DateParts now = ReadDateTime(nowText);
  int n = 0;
  try {
    n = DataConverter::DaysBetween(lastText ? lastText : "", nowText ? nowText : "");
  } catch (const std::exception&) {
    ClosePort();
    return 0;
  }
  HourStamp first;
  // A last upload in the future or more than 31 days back is replaced by a fixed window: with n =
  // 40 the walk is based on the date 30 days before now, and n becomes 30.
  if (n > 31 || n < 0) {
    first = blue_calendar::Add({now.year, now.month, now.day, 0}, -30, 0);
    n = 30;
  } else {
    const DateParts last = ReadLastDate(lastText);
    if (!last.ok) {
      ClosePort();
      return 0;
    }
    first = {last.year, last.month, last.day, 0};
  }
  // `now` may already have been used above to compute `first`; this check stops a bad date from
  // either source before a request is sent.
  if (!now.ok || !first.Valid()) {
    ClosePort();
    return 0;
  }
  const long long nowNumber = std::atoll(std::string(nowText, strnlen(nowText, 8)).c_str());

  m_readProgress = 0;
  // Today is asked for only from 02:00 on, since before that the device day of yesterday is still
  // running. With the last upload on 5 March, now on 8 March and n = 3, the walk covers 4 to 8
  // March at 10:00, but 4 to 7 March at 01:00.
  const int end = n + (now.hour > 1 ? 1 : 0);
  for (int k = -1; k < end && static_cast<int>(m_dayNodes.size()) < kMaxDayNodes; ++k) {
    m_readProgress = Percent(k, n + 1);
    const HourStamp d = blue_calendar::Add(first, k, 0);
    if (!d.Valid()) continue;
    unsigned char frame[13] = {};
    DataConverter::YearMonthDayInfoToByte(0x52, frame, sizeof frame, 4, d.year, d.month, d.day, 0, m_linkNumber);
    const int r = Request(frame, sizeof frame, kByDateWait, kByDatePoll);
    // One failed request gives up the whole download: nothing has been copied to the caller's
    // arrays yet, so the counts stay 0.
    if (r != 1) {
      ClosePort();
      return r;
    }
    BlueDayNode node;
    ClearBaseDataBlue(node.day);
    // An answer without a readable day record skips that date and the walk goes on.
    if (!DataConverter::ByteToDayOrHourOrCurrDate(m_readBuffer, m_readLength, &node.day, 0)) continue;
    // Days without steps are stored without hours, which saves up to 24 requests each.
    if (node.day.count > 0) {
      const int h = GetHourDataOfDay(d.year, d.month, d.day, startHour, node.stepHours, node.hourRecords);
      if (h != 1) {
        ClosePort();
        return h;
      }
    }
    if (nowNumber >= DateNumber(node.day.date)) m_dayNodes.push_back(std::move(node));
  }
  // GetCurrentDayBlue reaches GetDayDataBlue, which opens the port afresh.
  ClosePort();
  GixBaseDataBlue current;
  ClearBaseDataBlue(current);
  // Must run before the copy below, because it updates the matching node in m_dayNodes with the
  // current totals and its newest hour. A missing answer is tolerated; only the link-lost notice
  // ends the download.
  if (GetCurrentDayBlue(false, nullptr, &current) == -1) return -1;
  for (const BlueDayNode& node : m_dayNodes) {
    // Records beyond the capacity are dropped without an error.
    if (*dayCount < kBlueDayCapacity) days[(*dayCount)++] = node.day;
    for (const GixBaseDataBlue& h : node.hourRecords)
      if (*hourCount < kBlueHourCapacity) hours[(*hourCount)++] = h;
  }
  m_readProgress = 100;
  return 1;
}

// --- the steps shared by both models ---

template <class Base, bool Is868>
int CBlueStepDownload<Base, Is868>::GetHourDataOfDay(int year, int month, int day, int startHour,
                                                     std::vector<GixBaseDataBlue>& cumulative,
                                                     std::vector<GixBaseDataBlue>& perHour) {
  // The port stays open on return; GetDataBlueByDate closes it. Nothing is added to either output
  // vector unless the whole day was read.
  if (!this->OpenPort(m_portNumber)) return 0;
  std::vector<GixBaseDataBlue> kept;
  // Covers 24 hours from the start hour. With start hour 1 on 5 March these are hours 1 to 23, and
  // the last step, midnight of 6 March, is requested as hour 24 of 5 March.
  for (int i = 0; i < 24; ++i) {
    HourStamp s = blue_calendar::Add({year, month, day, startHour}, 0, i);
    if (!s.Valid()) continue;
    if (s.hour == 0) {  // midnight is hour 24 of the day before
      s = blue_calendar::Add(s, 0, -1);
      s.hour = 24;
    }
    unsigned char frame[14] = {};
    DataConverter::YearMonthDayInfoToByte(0x50, frame, sizeof frame, 5, s.year, s.month, s.day, s.hour,
                                          m_linkNumber);
    const int r = Request(frame, sizeof frame, kByDateWait, kByDatePoll);
    if (r != 1) return r;
    GixBaseDataBlue record;
    ClearBaseDataBlue(record);
    if (DataConverter::ByteToDayOrHourOrCurrDate(this->m_readBuffer, this->m_readLength, &record, 1) &&
        record.count > 0)
      kept.push_back(record);
  }
  cumulative.insert(cumulative.end(), kept.begin(), kept.end());
  // Computed from this day's records alone, as `cumulative` may already hold others; the device's
  // totals run within one day and must not be subtracted across days.
  const std::vector<GixBaseDataBlue> hoursOf = blue_counters::PerHourRecords(kept);
  perHour.insert(perHour.end(), hoursOf.begin(), hoursOf.end());
  return 1;
}

template <class Base, bool Is868>
void CBlueStepDownload<Base, Is868>::ShiftHourStampBack(GixBaseDataBlue* record) {
  if (record) blue_calendar::ShiftHourStampBack(*record);
}

template <class Base, bool Is868>
std::vector<long long> CBlueStepDownload<Base, Is868>::BuildDayHourStamps(int year, int month, int day, int hour) {
  return blue_calendar::BuildDayHourStamps(year, month, day, hour);
}

template <class Base, bool Is868>
int CBlueStepDownload<Base, Is868>::GetDataBlueByPackage(GixBaseDataBlue* days, int* dayCount,
                                                         GixBaseDataBlue* hours, int* hourCount, GixBaseDataBlue* raw,
                                                         int* rawCount, int* startPackage, const char* lastText,
                                                         const char* dayStartText, const char* nowText,
                                                         int* currentPackage) {
  // A missing start package is treated as -1, and PlanRing then decides whether the walk can run
  // and whether it begins at 0.
  const int start = startPackage ? *startPackage : -1;
  this->m_packetIndex = start;
  // -1 means that no hour with steps has been seen yet; FindLatestHourByPackage then has no point
  // to search back from.
  m_hourPackage = -1;
  const std::optional<RingPlan> plan = PlanRing(true, start, kHourRing, lastText, dayStartText, nowText);
  if (!plan) {
    this->ClosePort();
    return 0;
  }
  if (plan->fromZero) this->m_packetIndex = 0;
  const int firstWait = Is868 ? kPackageWait868 : kPackageWait862;
  const int pollWait = Is868 ? kPackagePoll868 : kPackagePoll862;

  this->m_readProgress = 0;
  BlueDayNode node;
  std::vector<long long> stamps;
  int failure = 0;
  const RingWalk walk{start, kHourRing, plan->planned + kWalkMargin, &this->m_readProgress};
  // Sorts packages into days. A failed request ends the walk, with `failure` holding the 0 or -1
  // to return; an unusable record is passed over and the walk continues; an accepted one joins the
  // current node. `stamps` lists the hours of the device day being filled.
  const bool walked = WalkRing(walk, this->m_packetIndex, [&](int package) {
    GixBaseDataBlue record;
    bool parsed = false;
    failure = RequestHourPackage(package, firstWait, pollWait, record, parsed);
    if (failure != 1) return PacketResult::kFailed;
    const HourStamp stamp = blue_calendar::StampOf(record);
    if (!parsed || !stamp.Valid()) return PacketResult::kPassed;
    if constexpr (Is868) {
      // Years outside 2010 to 2056 are taken as unusable records.
      if (!IsValidHourRecord(record) || stamp.year < 2010 || stamp.year > 2056) return PacketResult::kPassed;
    } else {
      if (stamp.year != 2016) return PacketResult::kPassed;  // the RX862 reports this fixed year
    }
    if (stamp.month < 1 || stamp.month > 12 || stamp.day < 1 || stamp.day > 31) return PacketResult::kPassed;

    const int stampYear = Is868 ? stamp.year : 2016;
    // The first accepted record opens the first device day.
    if (stamps.empty()) stamps = BuildDayHourStamps(stampYear, stamp.month, stamp.day, stamp.hour);
    // A stamp outside the current device day closes that day: the node is stored, emptied and
    // given the hours of the new day. The test goes by the stamp list and not by the calendar
    // date, as a device day runs past midnight.
    if (std::find(stamps.begin(), stamps.end(), stamp.Number()) == stamps.end()) {
      if (!node.allHours.empty()) m_dayNodes.push_back(node);
      node.Clear();
      stamps = BuildDayHourStamps(stampYear, stamp.month, stamp.day, stamp.hour);
    }
    // The day is named after the first hour of the device day, so a node whose first record lies
    // after midnight still gets the right date.
    if (node.dayText[0] == '\0') StampText(node.dayText, stamps.front());
    if (record.count > 0) {
      node.stepHours.push_back(record);
      // Remembers the package of the first hour with steps, the point from which FillDayNodes has
      // older packages searched.
      if (m_hourPackage < 0) m_hourPackage = package;
    }
    // Hours without steps are kept here too: they go into the raw output and supply the day record
    // when the day had no steps.
    node.allHours.push_back(record);
    return PacketResult::kStored;
  });
  if (!walked) {
    this->ClosePort();
    return failure;
  }
  // The walk stores a node only when the next day begins, so the last one is still pending here.
  if (!node.allHours.empty()) m_dayNodes.push_back(node);
  this->ClosePort();

  // The order is fixed: FillDayNodes sets each node's day record and hours, GetCurrentDayBlue then
  // overwrites the current day and appends its newest hour, and CollectDaysAndHours copies the
  // result.
  if (FillDayNodes() == -1) return -1;
  GixBaseDataBlue current;
  ClearBaseDataBlue(current);
  if (GetCurrentDayBlue(true, currentPackage, &current) == -1) return -1;
  CollectDaysAndHours(days, dayCount, hours, hourCount);
  // Added after the days and hours were collected, so the current record shows up in the raw
  // output only. Without an answer it is the cleared record.
  BlueDayNode currentNode;
  currentNode.allHours.push_back(current);
  m_dayNodes.push_back(currentNode);
  for (const BlueDayNode& n : m_dayNodes)
    for (const GixBaseDataBlue& h : n.allHours)
      if (*rawCount < kBlueRawCapacity) raw[(*rawCount)++] = h;
  return 1;
}

// Searches backwards from the package before m_hourPackage for the nearest hour with steps that
// belongs to the day in `stamps`. Returns 1 when found, 0 when there is none or no answer, and -1
// on the link-lost notice.
template <class Base, bool Is868>
int CBlueStepDownload<Base, Is868>::FindLatestHourByPackage(GixBaseDataBlue* out, int* found,
                                                            const std::vector<long long>& stamps) {
  if (found) *found = 0;
  if (m_hourPackage < 0 || !this->OpenPort(m_portNumber)) return 0;
  // One step back round the ring: package 10 leads to 9 and package 0 to 743. Adding the ring size
  // first keeps the remainder from going negative.
  int package = (m_hourPackage + kHourRing - 1) % kHourRing;
  // The ring holds 744 packages: the other 743 at most, never the first one again.
  for (int step = 0; step < kHourRing - 1; ++step) {
    GixBaseDataBlue record;
    bool parsed = false;
    const int r = RequestHourPackage(package, kByDateWait, kByDatePoll, record, parsed);
    if (r == -1) return -1;
    if (r == 0) return 0;
    if (parsed) {
      const long long stamp = blue_calendar::StampOf(record).Number();
      // The search has left the device day, and totals of an earlier day are no base for this one.
      if (std::find(stamps.begin(), stamps.end(), stamp) == stamps.end()) return 0;
      // An hour of the same day without steps is stepped over and the search goes on to older
      // ones.
      if (record.count > 0) {
        if (out) *out = record;
        if (found) *found = 1;
        return 1;
      }
    } else if (this->m_readBuffer[10] == 0xFF) {
      return 0;  // an empty package: nothing older was written
    }
    package = (package + kHourRing - 1) % kHourRing;
  }
  return 0;
}

template <class Base, bool Is868>
int CBlueStepDownload<Base, Is868>::FillDayNodes() {
  for (std::size_t i = 0; i < m_dayNodes.size(); ++i) {
    BlueDayNode& node = m_dayNodes[i];
    node.day = DayTotalsFromNode(node);
    // Replaces the stamp of the record chosen for the totals, which names a single hour, with the
    // date of the device day.
    CopyRecordText(node.day.date, node.dayText);
    CopyRecordText(node.day.time, "00:00:00");
    GixBaseDataBlue first;
    bool corrected = false;
    if (Is868 && i == 0 && !node.stepHours.empty()) {
      GixBaseDataBlue& r = node.stepHours.front();
      const HourStamp stamp = blue_calendar::StampOf(r);
      if (stamp.hour != blue_calendar::kDeviceDayFirstHour) {
        // The walk began inside a device day: the hours before it were read earlier, so
        // this day's first hour counts from the latest earlier hour with steps.
        const auto stamps = BuildDayHourStamps(stamp.year, stamp.month, stamp.day, stamp.hour);
        GixBaseDataBlue before;
        ClearBaseDataBlue(before);
        int found = 0;
        if (FindLatestHourByPackage(&before, &found, stamps) == -1) return -1;
        if (r.packetNumber == 0 && r.count != 0 &&
            std::strncmp(before.date, r.date, sizeof r.date) == 0) {
          blue_counters::SubtractDayTotals(node.day, before);
          node.day.recipenumber = before.recipenumber;
          node.day.taskBits = before.taskBits;
          node.day.taskCount = before.taskCount;
          node.day.periodStatus = before.periodStatus;
        }
        if (found) {
          // The device reports running totals: if the earlier hour stood at 300 and this one at
          // 450, this hour contributed 150.
          first = blue_counters::HourIncrease(r, before);
          corrected = true;
        }
      }
    }
    // Has to come before the front record is replaced. The second hour is measured against the
    // first one's running total, and against the corrected increase it would come out too high.
    node.hourRecords = blue_counters::PerHourRecords(node.stepHours, corrected ? &first : nullptr);
    if (corrected) node.stepHours.front() = first;  // it stays changed there
  }
  return 1;
}

// Returns -1 for the link-lost notice and 1 otherwise, even when no answer came; `out` is then
// left as the caller prepared it. A node is changed only if its date matches the current device
// day.
template <class Base, bool Is868>
int CBlueStepDownload<Base, Is868>::GetCurrentDayBlue(bool byPackage, int* package, GixBaseDataBlue* out) {
  GixBaseDataBlue record;
  ClearBaseDataBlue(record);
  const int r = GetDayDataBlue(m_portNumber, &record, m_linkNumber, byPackage);
  if (r == -1) return -1;
  if (r != 1) return 1;
  if (out) *out = record;
  if (byPackage && package) *package = record.packetNumber;
  if (record.count < 1) return 1;
  HourStamp day = blue_calendar::StampOf(record);
  if (!day.Valid()) return 1;
  // Hours 0 and 1 still belong to the previous device day: a record of 6 March, hour 0, is matched
  // with 5 March. The 12 is only a midday placeholder, as just the date is used below.
  if (day.hour == 0 || day.hour == 1) day = blue_calendar::Add({day.year, day.month, day.day, 12}, -1, 0);
  char date[64];
  std::snprintf(date, sizeof date, "%04d%02d%02d", day.year, day.month, day.day);
  // Starts at the newest node, where the current day is expected, and changes only the first
  // match.
  for (auto node = m_dayNodes.rbegin(); node != m_dayNodes.rend(); ++node) {
    if (std::strncmp(node->day.date, date, sizeof date) != 0) continue;
    GixBaseDataBlue replaced = record;
    // The node takes the current counters but keeps its own date and time, by which
    // CollectDaysAndHours merges days.
    std::memcpy(replaced.date, node->day.date, sizeof replaced.date);
    std::memcpy(replaced.time, node->day.time, sizeof replaced.time);
    node->day = replaced;
    // The steps since the last stored hour form one more hour record. If the day has no stored
    // hour with steps, the whole current total is that hour.
    const GixBaseDataBlue hour =
        node->stepHours.empty() ? record : blue_counters::HourIncrease(record, node->stepHours.back());
    if (hour.count >= 1) node->hourRecords.push_back(hour);
    break;
  }
  return 1;
}

// Several nodes can carry the same date, for instance when the walk meets a day again. They are
// merged first and copied afterwards, so duplicates do not use up the caller's capacity. The
// output keeps the order in which days and hours were first met.
template <class Base, bool Is868>
void CBlueStepDownload<Base, Is868>::CollectDaysAndHours(GixBaseDataBlue* days, int* dayCount,
                                                         GixBaseDataBlue* hours, int* hourCount) {
  std::vector<GixBaseDataBlue> mergedDays, mergedHours;
  for (const BlueDayNode& node : m_dayNodes) {
    auto sameDay = std::find_if(mergedDays.begin(), mergedDays.end(), [&](const GixBaseDataBlue& d) {
      return std::strncmp(d.date, node.day.date, sizeof d.date) == 0;
    });
    if (sameDay == mergedDays.end()) {
      mergedDays.push_back(node.day);
    } else {
      blue_counters::AddDayTotals(*sameDay, node.day);
      // Counters are added up, but status, recipe and task fields cannot be summed, so the later
      // node's values win.
      sameDay->periodStatus = node.day.periodStatus;
      sameDay->recipenumber = node.day.recipenumber;
      sameDay->taskBits = node.day.taskBits;
      sameDay->taskCount = node.day.taskCount;
    }
    for (const GixBaseDataBlue& h : node.hourRecords) {
      auto same = std::find_if(mergedHours.begin(), mergedHours.end(),
                               [&](const GixBaseDataBlue& m) { return IsSameMoment(m, h); });
      if (same == mergedHours.end())
        mergedHours.push_back(h);
      else
        blue_counters::AddDayTotals(*same, h);
    }
  }
  for (const GixBaseDataBlue& d : mergedDays)
    if (*dayCount < kBlueDayCapacity) days[(*dayCount)++] = d;
  for (const GixBaseDataBlue& h : mergedHours)
    if (*hourCount < kBlueHourCapacity) hours[(*hourCount)++] = h;
}

// Totals run upwards through a day, so the record with the highest count holds the day's total: of
// 120, 450 and 900 the last is taken, not the sum. On a tie the earlier record stays. A node
// without hours gives a cleared record.
template <class Base, bool Is868>
GixBaseDataBlue CBlueStepDownload<Base, Is868>::DayTotalsFromNode(BlueDayNode node) {
  const std::vector<GixBaseDataBlue>& from = node.stepHours.empty() ? node.allHours : node.stepHours;
  GixBaseDataBlue day;
  ClearBaseDataBlue(day);
  const GixBaseDataBlue* best = nullptr;
  for (const GixBaseDataBlue& h : from)
    if (!best || h.count > best->count) best = &h;
  return best ? *best : day;
}

// The member definitions are in this source file, so each variant has to be instantiated here for
// other sources to link against it. A further model needs its own line.
template class CBlueStepDownload<CComOperation868DatePath, true>;
template class CBlueStepDownload<CComOperationBase, false>;
