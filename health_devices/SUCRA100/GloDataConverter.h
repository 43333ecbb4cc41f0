#pragma once
#include <vector>

#include "GixRecords.h"
#include "HealthReadings.h"
#include "TrelmExport.h"

// The glucose meter's serial frames (10 02 cmd len payload chk 10 03, 0x10 doubled in
// cmd, len and payload) and the parsers of its replies, as statics. Parsers read fixed
// positions of the checked reply; a position past `len` reads as 0.
class TRELM_EXPORT GloDataConverter {
 public:
  // `out` holds `size` bytes (8 for the plain requests).
  static void GloPublicFormat(int cmd, unsigned char* out, int size);
  // On acceptance the frame is left de-stuffed in place; a refused reply is left as it
  // arrived, so the bytes still to come append to it unharmed.
  static bool CheckReceivedData(unsigned char* buf, int len, int);
  static bool ByteToMachineInfo(unsigned char* buf, int len, MachineInfo& info);
  static bool ByteToDateTime(unsigned char* buf, int len, char* date, char* time);
  // The set-time request over six bytes: 13 + GetNumOf16(six, 6) bytes into `out` (19).
  static bool FormatSetTimeReQ(unsigned char* out, const int& size, unsigned char* six);
  static int GetNumOf16(const unsigned char* bytes, const int& n);
  // Six bytes year - 2000, month, day, hour, minute, second; left 0 for texts that do not
  // split into "y/m/d" and "h:m:s".
  static void ChangeDateTimeToCharSz(char* date, char* time, unsigned char* six);
  static bool ByteToTimeRes(unsigned char* buf);
  static bool ByteToRegisterInfo(int, unsigned char* out, int);
  static bool GloToByte(unsigned char* buf, int& out);
  static bool CheckGloReceivedData(unsigned char* buf, int len, std::vector<int>& bytes);
  // Record downloads of models 807 and 857A887. The array form takes at most
  // kGloRecordCapacity readings and no more than the reply holds; `count` is the number
  // taken.
  static bool ByteToGloData(std::vector<int>& bytes, GloData* out, int* count);
  static bool ByteToGloData(std::vector<int>& bytes, std::vector<GloData>& out);
  static int hex_char_value(char c);
  static int hex_to_decimal(const char* text, int n);
  static bool FormatSetTimeZoneReQ(unsigned char* out, int zone);
  static bool ByteToTimeZone(unsigned char* buf, int len, int& zone);
  static bool ByteToTimeZongRes(unsigned char* buf);

  // Not exported: the 867's set-time request (length 8, the six bytes, 00, 08) and
  // record layout, and the HID and adapter download.
  TRELM_HIDDEN static int FormatSetTimeReQ867(unsigned char* out, unsigned char* six);
  TRELM_HIDDEN static void ByteToGloData867(std::vector<int>& bytes, GloData* out, int* count);
  // The device answer 10 80 len chk payload of the record order: at most kGloRecordCapacity
  // readings, no more than announced and no more than `len` holds.
  TRELM_HIDDEN static void ByteToGloDataAll(const unsigned char* buf, int len, GloData* out, int* count);
};
