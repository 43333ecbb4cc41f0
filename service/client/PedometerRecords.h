#pragma once
// Small helpers on the pedometer records shared by the conversions and the upload.
// CommhosuInfo carries piece positions: in an hour record each pace block holds, in
// order, its packet number, class, a first and a second amount, and (third block) the
// hour's two totals; the upload sends them by position.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "GixRecords.h"

namespace zolvi {

// Texts empty, every number 0, the packet numbers -1.
void ClearHosu(CommhosuInfo& record);

// Reads "%4d%2d%2d", takes local midnight of that date, moves it by `seconds` and writes
// the UTC date "%04d%02d%02d" into `out` (9 bytes). False, nothing written, for a text
// that does not read as a date or a time that cannot be converted.
bool ShiftDate(const char* date, std::int64_t seconds, char* out);

// 40 hours: the date functions' step.
constexpr std::int64_t kDateStepSeconds = 144000;

// The hour of an hour record: the decimal value of the first two characters of its time
// text (leading blanks skipped, 0 without digits).
int HourOf(const CommhosuInfo& record);

// A record's text field up to its terminator, never past the field.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Base64 of the serial-number text.
std::string SerialBase64(const MachineInfo& info);

// Field texts compared as C strings, bounded by the field.
int CompareDate(const char (&a)[64], const char (&b)[64]);

}  // namespace zolvi
