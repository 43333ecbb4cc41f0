/*
 * Turns hour and day step packets into CommhosuInfo entries. The parsers check the array, the
 * index and, through Holds, the packet, then fill records[index] in place; false means nothing was
 * written, as for an empty slot. They do not advance index, so stepping on and staying inside the
 * array are the caller's part. Hour packets give a date, an hour text and pace blocks. The day
 * packets share FillDayCommon and differ in the period block, which the RX4X0 parser does not
 * fill.
 */
#include <cstdio>
#include <cstring>

#include "DataConverter.h"
#include "DayRecordFields.h"
#include "GixRecordText.h"
#include "HourBlocks.h"
#include "WireBytes.h"

using namespace gix_wire;

namespace {

constexpr unsigned char kEmptyYear = 0xFF;
constexpr int kRecordAt = 5;  // the day record starts at the packet number

// Every packet layout ends at a known byte; a shorter reply is skipped rather than
// read past its end. +4: the byte itself, checksum, 10 03.
bool Holds(const unsigned char* reply, int length, int lastByte) {
  // The length test protects the read of the year byte. With lastByte 20 a reply needs at least 24
  // bytes.
  return reply && length >= lastByte + 4 && reply[7] != kEmptyYear;
}

void FillDate(CommhosuInfo& r, const unsigned char* reply) {
  std::snprintf(r.walkdate, sizeof r.walkdate, "%04d%02d%02d", 2000 + reply[7], reply[8], reply[9]);
}

void FillHourHead(CommhosuInfo& r, const unsigned char* reply) {
  FillDate(r, reply);
  std::snprintf(r.timeOfDay, sizeof r.timeOfDay, "%02d:00:00", reply[10]);
}

void SetBlock(HosuPaceBlock& b, int packet, int paceClass, int minutes, int steps) {
  b.packetNumber = packet;
  b.paceClass = paceClass;
  b.minutes = minutes;
  b.steps = steps;
}

// The day fields shared by the three day layouts (bytes 5 to 34).
void FillDayCommon(CommhosuInfo& r, const unsigned char* reply) {
  FillDate(r, reply);
  std::snprintf(r.timeOfDay, sizeof r.timeOfDay, "00:00:00");
  r.packetNumber = Be16(reply, 5);
  // Record byte 0 is reply byte 5, so the step count at record byte 5 is read from reply byte 10.
  day_record::FillCounters(r, reply + kRecordAt);
  r.extraCount1 = Be24(reply, 29);
  r.extraCount2 = Be24(reply, 32);
}

}  // namespace

// Runs the same text builder that FillPeriods uses on a parsed packet.
void DataConverter::BuildPeriodTexts(HosuPeriodResult& period) { FillPeriodTexts(period); }

bool DataConverter::ByteToHosuInfo(unsigned char* reply, int length, CommhosuInfo* records, int& index, int) {
  if (!records || index < 0 || !Holds(reply, length, 20)) return false;
  CommhosuInfo& r = records[index];
  FillHourHead(r, reply);
  const int packet = Be16(reply, 5);
  // Class 0 lies behind class 1 in the packet: minutes at 13 against 11, steps at 18 against 15.
  // The third block is left untouched.
  SetBlock(r.paceBlocks[0], packet, 0, Be16(reply, 13), Be24(reply, 18));
  SetBlock(r.paceBlocks[1], packet, 1, Be16(reply, 11), Be24(reply, 15));
  return true;
}

bool DataConverter::ByteToHosuInfoRX422(unsigned char* reply, int length, CommhosuInfo* records, int& index, int) {
  if (!records || index < 0 || !Holds(reply, length, 19)) return false;
  CommhosuInfo& r = records[index];
  FillHourHead(r, reply);
  // This layout has one step count for the hour, shared out by the average: 600 steps in 10
  // minutes make 60 a minute, so 3 class-2 minutes get 180.
  FillHourBlocks(r, Be16(reply, 5), Be16(reply, 11), Be16(reply, 13), Be16(reply, 15), Be24(reply, 17));
  return true;
}

bool DataConverter::ByteToHosuInfoDay(unsigned char* reply, int length, CommhosuInfo* records, int& index, int) {
  if (!records || index < 0 || !Holds(reply, length, 58)) return false;
  FillDayCommon(records[index], reply);
  // The block's last record byte, 53, is reply byte 58, hence the bound given to Holds.
  day_record::FillPeriods(records[index].periods, reply + kRecordAt, day_record::kGeneralPeriods);
  return true;
}

bool DataConverter::ByteToHosuInfoDayRX422(unsigned char* reply, int length, CommhosuInfo* records, int& index,
                                           int) {
  if (!records || index < 0 || !Holds(reply, length, 46)) return false;
  FillDayCommon(records[index], reply);
  day_record::FillPeriods(records[index].periods, reply + kRecordAt, day_record::kRX422Periods);
  return true;
}

bool DataConverter::ByteToHosuInfoDayRX4X0(unsigned char* reply, int length, CommhosuInfo* records, int& index,
                                           int) {
  if (!records || index < 0 || !Holds(reply, length, 34)) return false;
  FillDayCommon(records[index], reply);
  return true;
}
