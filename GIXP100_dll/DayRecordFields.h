#pragma once
#include "GixRecords.h"

// The fields of a day record as the serial day packets carry them from their packet number
// on (reply byte 5) and the RX442 carries its day record, which is the RX422 family's day
// packet from that byte: packet number (16 bits), year - 2000, month, day, then the
// counters. Numbers are big-endian.
namespace day_record {

// Steps, distance, walking minutes, calories (and the fat they stand for), exercise, fast
// and remaining effective steps, from record byte 5 to 23.
void FillCounters(CommhosuInfo& r, const unsigned char* record);

// Where a day record keeps its period block. The general layout splits each period's steps
// over two counters.
struct PeriodLayout {
  int first;      // record byte of the morning goal
  int eveningAt;  // offset of the evening half from first
  bool twoCounters;
};
constexpr PeriodLayout kGeneralPeriods{32, 11, true};  // record bytes 32..53
constexpr PeriodLayout kRX422Periods{26, 8, false};    // record bytes 26..41

// The period block (goals and steps of 24 bits, hours of one byte) and its texts.
void FillPeriods(HosuPeriodResult& p, const unsigned char* record, PeriodLayout layout);

}  // namespace day_record
