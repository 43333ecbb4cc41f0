// Guarding a pedometer's day and hour packets: closing the current hour (and day) by
// writing initialisation records at their ends, and checking that records read from
// the device agree with the service's last upload and the server's day.
#include <cstdio>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <string>

#include "CtrelmLogger.h"
#include "IComOperation.h"
#include "PacketCompletion.h"
#include "RecordText.h"
#include "Trelm_NewDlg.h"

namespace {

// The initialisation record for a moment: "yyyy/mm/dd" and "hh:mm:ss", settings kept.
CommHosuInitInfo RecordAt(std::time_t moment, const CommHosuInitInfo& settings) {
  std::tm t{};
  // The local zone is used here just as mktime uses it in PacketClosingRecords, so the text shows
  // the wall-clock time that was asked for, with a day past the month's end already carried over.
  localtime_r(&moment, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
  const std::string whole = text;
  CommHosuInitInfo record{};
  // Fixed positions are cut out of the text: four characters at 0, two at 5, two at 8, so
  // "2024-03-09" becomes "2024/03/09". Fields not set here keep the zeros of the initialiser.
  std::snprintf(record.initDate, sizeof record.initDate, "%s/%s/%s", whole.substr(0, 4).c_str(),
                whole.substr(5, 2).c_str(), whole.substr(8, 2).c_str());
  std::snprintf(record.initTime, sizeof record.initTime, "%s", whole.substr(whole.find(' ') + 1).c_str());
  record.weight = settings.weight;
  record.stepwith = settings.stepwith;
  record.goalStepNum = settings.goalStepNum;
  return record;
}

// At most eight characters, ending sooner at a terminator, so a field with no terminator can be
// passed as well. Null gives an empty string.
std::string First8(const char* text) { return text ? std::string(text, strnlen(text, 8)) : std::string(); }

}  // namespace

// The hour's end comes first, then the day's. A clock at 2024/03/09 14:20:05 gives 2024/03/09
// 14:59:59 and, with withDay, 2024/03/10 01:59:59; at 01:20:05 both records read 01:59:59 of the
// same date.
std::vector<CommHosuInitInfo> PacketClosingRecords(const CommHosuInitInfo& current, bool withDay) {
  const std::string moment = RecordText(current.initDate) + " " + RecordText(current.initTime);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // All six numbers have to parse, but minute and second are not used further, because both
  // closing moments end in 59:59.
  if (std::sscanf(moment.c_str(), "%d/%d/%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6 ||
      year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23)
    throw std::invalid_argument("AccordingNumSetGix: " + moment);
  // mktime normalises the fields, so tm_mday may run one past the month: January 31 plus one day
  // comes out as February 1. The -1 in tm_isdst lets the library decide whether daylight saving
  // applies at that moment.
  auto at = [&](int h, int extraDays) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day + extraDays;
    t.tm_hour = h;
    t.tm_min = 59;
    t.tm_sec = 59;
    t.tm_isdst = -1;
    return RecordAt(std::mktime(&t), current);
  };
  std::vector<CommHosuInitInfo> records{at(hour, 0)};
  // The pedometer day ends at 01:59:59, of the next calendar day from 02:00 on.
  if (withDay) records.push_back(at(1, hour >= 2 ? 1 : 0));
  return records;
}

// Both moments are worked out before the first write, so an unusable clock text cannot leave the
// hour closed and the day open.
int AccordingNumSetGix(IComOperation* op, int mode, int port, const CommHosuInitInfo& current) {
  if (mode == 0) return 1;
  if (mode != 1 && mode != 2) return 0;
  std::vector<CommHosuInitInfo> records;
  try {
    records = PacketClosingRecords(current, mode == 2);
  } catch (const std::invalid_argument& e) {
    Log().Log(1, "AccordingNumSetGix %s", e.what());
    return 0;
  }
  // Indexed like the records: 0 is the hour's, 1 the day's. Another record from
  // PacketClosingRecords would need its own text here.
  const char* failures[] = {"@生成新的小时包 Failed", "@生成新的天包 Failed"};
  for (size_t i = 0; i < records.size(); ++i) {
    // A null device counts as a failed write. Returning at once keeps the day from being closed
    // after an hour that was not.
    if (!op || !op->SetInitData(port, records[i])) {
      Log().Log(3, failures[i]);
      return 0;
    }
    // The pause follows the last write too, so mode 2 takes at least two seconds and the caller's
    // next order does not follow directly on a write.
    Sleep(1000);
  }
  return 1;
}

int CTrelm_NewDlg::AccordingNumSetGix(int mode, int port, CommHosuInitInfo current) {
  // The hour's and the day's records closed: one group.
  const auto device = m_pComOperation.Written();
  // The leading :: picks the free function; without it the name would find this member. The local
  // `device` lives until the call returns, so it spans both writes and the pauses.
  return ::AccordingNumSetGix(device.Get(), mode, port, current);
}

// True when the records include one of the last upload's day, one of the server's day and, if a
// current packet is known, one with that number. These may be different records. With last
// 20240307, server 20240309 and packet 12, records 0307/10, 0308/11 and 0309/12 pass; without 0307
// they do not.
bool CTrelm_NewDlg::CheckDataTime(const char* lastUpload, const char* serverTime, int dayFlag, int* currentPacket,
                                  const CommhosuInfo* records, int count, const GixBaseDataBlue* blocks,
                                  int blockCount) {
  try {
    const std::string last = First8(lastUpload), server = First8(serverTime);
    if (last.find("19000101") != std::string::npos || server.find('/') != std::string::npos) return false;
    const int packet = currentPacket ? *currentPacket : -1;
    // Blocks take precedence over records when both are given. With neither, n is 0, nothing is
    // found and the answer is false.
    const bool useBlocks = blocks && blockCount >= 1;
    const int n = useBlocks ? blockCount : (records ? count : 0);
    for (int i = 0; i < n; ++i) {
      // One negative value refuses the whole read, whatever its dates say, so this pass runs
      // before the dates are matched.
      if (useBlocks) {
        const GixBaseDataBlue& b = blocks[i];
        if (b.count < 0 || b.walkMinutes < 0 || b.fastValue < 0) return false;
      } else {
        const CommhosuInfo& r = records[i];
        if (r.stepNumber < 0 || r.walkDistance < 0 || r.walkTime < 0) return false;
      }
    }
    if (last == " " || server == " ") return false;
    bool foundLast = false, foundServer = false, foundPacket = false;
    for (int i = 0; i < n; ++i) {
      std::string text;
      int id = -1;
      if (useBlocks) {
        // The joined text is cut to eight characters, so the time plays no part once the date
        // fills them.
        text = (RecordText(blocks[i].date) + RecordText(blocks[i].time)).substr(0, 8);
        id = blocks[i].packetNumber;
      } else if (dayFlag == 1) {
        text = RecordText(records[i].walkdate);
        id = records[i].packetNumber;
      } else {
        text = (RecordText(records[i].walkdate) + RecordText(records[i].timeOfDay)).substr(0, 8);
        // An hour record keeps its packet number in its first pace block, a day record in the
        // record itself.
        id = records[i].paceBlocks[0].packetNumber;
      }
      // Each flag stays set once a record has matched. When the last upload was on the server's
      // day, a single record satisfies both dates.
      foundLast = foundLast || text == last;
      foundServer = foundServer || text == server;
      foundPacket = foundPacket || (packet != -1 && id == packet);
    }
    // A packet of -1 means the device's position is unknown, so the dates alone decide.
    return foundLast && foundServer && (packet == -1 || foundPacket);
  } catch (const std::exception& e) {
    Log().Log(1, "CheckDataTime %s", e.what());
    return false;
  }
}
