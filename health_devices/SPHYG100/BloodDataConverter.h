#pragma once
#include <vector>

#include "GixRecords.h"
#include "HealthReadings.h"
#include "TrelmExport.h"

// Request frames, reply checks and parsers of the blood-pressure monitor and of the
// Bluetooth adapter, as statics. Parsers read fixed positions of the checked reply; a
// position past `len` reads as 0.
class TRELM_EXPORT BloodDataConverter {
 public:
  static constexpr int kDeviceNameBytes = 64;
  static constexpr int kDeviceNameCapacity = 32;

  // BCD of one byte: 16 -> 0x16 and back.
  static unsigned char Change10DataTo16(int value);
  static int Change16DataTo10(unsigned char value);

  // Builders. `out` holds at least 8 bytes (FormatSetTimeReQ 19, FormatSetTimeZoneReQ 13,
  // CmdToTimeBloodNew 9, FormatSendDataBlueAdapter 7).
  static void BloodPublicFormat(int cmd, unsigned char* out, int& size);
  static void BloodPublicFormatNew(int order, unsigned char* out, int& size);
  static bool FormatSetTimeReQ(unsigned char* out, int size, unsigned char* six);
  // Six BCD (GetNumOf16) or plain (GetNumOf16QM8X6) bytes of the date "y/m/d" and the time
  // "h:m:s"; the number of 0x10 bytes among them, or -1 for texts that do not split so.
  static int GetNumOf16(char* date, char* time, unsigned char* six);
  static int GetNumOf16QM8X6(char* date, char* time, unsigned char* six);
  static bool FormatSetTimeZoneReQ(unsigned char* out, int zone);
  static bool CmdToTimeBloodNew(int order, unsigned char* out, int& size, int& zone, char* date, char* time);
  static void FormatSendDataBlueAdapter(int type, unsigned char* out, int size, int parameter);

  // Checks. On acceptance the DLE checks leave the frame de-stuffed in place (a stray
  // leading byte removed); a refused reply is left as it arrived, so the bytes still to
  // come append to it unharmed.
  static bool CheckReceivedData(unsigned char* buf, int len, int);
  static bool CheckBloodReceivedData(unsigned char* buf, int len, std::vector<int>& bytes);
  static bool CheckReceivedDataBloodNew(unsigned char* buf, int len, int);
  static bool CheckReceivedDataFromBlueAdapter(unsigned char* buf, int len, int, bool* notified);

  // Parsers.
  static bool ByteToSerialNum(unsigned char* buf, int len, char* out);
  static bool ByteToMachineInfo(unsigned char* buf, int len, MachineInfo& info);
  static bool ByteToMachineInfoBloodNew(unsigned char* buf, int len, MachineInfo& info);
  static bool ByteToMachineInfoBlueTooth(unsigned char* buf, int len, MachineInfo& info);
  static bool ByteToDateTime(unsigned char* buf, int len, char* date, char* time);
  static bool ByteToDateTimeBloodNew(unsigned char* buf, int len, char* date, char* time);
  static bool ByteToTimeZone(unsigned char* buf, int len, int& zone);
  static bool ByteToTimeRes(unsigned char* buf);
  static bool ByteToTimeZongRes(unsigned char* buf);
  static bool ByteToMemeryNumSingle(unsigned char* buf, int len, int& a, int& b);
  static bool ByteToMemeryNumDouble(unsigned char* buf, int len, int& a, int& b, int& c, int& d);
  static bool ByteToAdapterId(unsigned char* buf, int len, char* out);
  static bool ByteToAdapterVersion(unsigned char* buf, int len, char* out);
  static bool ByteToConnectNo(unsigned char* buf, int len, int& number);
  static bool ByteToBlueToothDeviceNames(unsigned char* buf, int len, char (*names)[kDeviceNameBytes], int& count,
                                         int capacity = kDeviceNameCapacity);

  // Record parsers over de-stuffed record replies. They take at most `count` records, no
  // more than the reply holds and no more than one user's kBloodRecordsPerUser; the out
  // count is the number taken.
  static bool ByteToBloodData(std::vector<int>& bytes, const int& count, BloodData* out, int* outCount);
  static bool ByteToBloodData(std::vector<int>& bytes, int count, std::vector<BloodData>& out);
  static bool ByteToBloodDataQM8X6(std::vector<int>& bytes, const int& count, BloodData* out, int* outCount);
  // Short-order records: len / 16 records of 16 bytes from byte 4; records with unset
  // bytes or a time two years ahead are skipped. The count is the number kept.
  static bool ByteToBloodDataQM85X(unsigned char* buf, const int& len, BloodData* out, int* count);
};
