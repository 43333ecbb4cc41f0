#pragma once
#include <string>
#include <vector>

#include "GixRecords.h"
#include "TrelmExport.h"

// Builders, reply checks and parsers of the pedometer frames. All static; the step
// parsers fill records[index] and leave advancing the index to the caller.
//
// Output texts without a size in their signature are the fields of the shared records;
// their capacities are the record field sizes below, which every caller meets.
class TRELM_EXPORT DataConverter {
 public:
  static constexpr int kFirmwareTextSize = sizeof(MachineInfo::firmwareVersion);  // 64
  static constexpr int kDateTextSize = sizeof(MachineInfo::productionDate);       // 64
  static constexpr int kSerialTextSize = sizeof(MachineInfo::serialNumber);       // 128

  // --- serial frames: 10 02 cmd L payload chk 10 03, 0x10 of payload and chk doubled ---

  // Length of the frame for cmd with the given unstuffed payload.
  static int SerialFrameLength(int cmd, const unsigned char* payload, int payloadLength);
  // Writes the frame into buf; false (nothing promised in buf) when it needs more than len.
  static bool WriteSerialFrame(int cmd, const unsigned char* payload, int payloadLength,
                               unsigned char* buf, int len);

  static bool FormatSendData(int cmd, unsigned char* buf, int len);
  static bool FormatDataSendRequest(int packet, int dayFlag, unsigned char* buf, int len);
  static bool SendPrescriptionData(int cmd, int packet, unsigned char* buf, int len);
  static bool SetDayDataToByte(int cmd, unsigned char* buf, int len);
  static bool SetHourDataToByte(int cmd, unsigned char* buf, int len);
  static bool GetCurrentDayHourAddress(int cmd, unsigned char* buf, int len);
  static bool IntToByte(int cmd, unsigned char* buf, int len, int value);
  static bool IntToSwitchByte(const int& cmd, unsigned char* buf, const int& state);
  static bool CommHosuInitInfoToByte(int cmd, unsigned char* buf, int len, CommHosuInitInfo info);
  static bool Day3Night4InitInfoToByte(int cmd, unsigned char* buf, int len, DAY3NIGHT4 d);
  static bool PrescriptionToByte(int cmd, unsigned char* buf, int len, PrescriptionInfo p);
  // Payloads of the three stuffed setting writes, before stuffing (12, 12 and 48 bytes).
  static bool CommHosuInitInfoPayload(const CommHosuInitInfo& info, unsigned char (&out)[12]);
  static void Day3Night4Payload(const DAY3NIGHT4& d, unsigned char (&out)[12]);
  static void PrescriptionPayload(const PrescriptionInfo& p, unsigned char (&out)[48]);

  // The adapter's set-date-time frame (16 bytes, nothing stuffed).
  static bool DataAndTimeToByteBlue(int cmd, unsigned char* buf, int len, int n, char* const date,
                                    char* const time, int link);

  // --- reply checks (buf is de-stuffed in place when they get that far) ---
  static bool VerifyReceivedData(unsigned char* buf, int len, int packet);
  static bool CheckReceivedData(unsigned char* buf, int len, int packet);

  // --- parsers of the serial replies ---
  static bool ByteToCommHosuInitInfo(unsigned char* buf, int len, CommHosuInitInfo& out);
  static bool ByteToDay3Night4(unsigned char* buf, int len, DAY3NIGHT4& out);
  static bool ByteToInt(int cmd, unsigned char* buf, int len, int& out);
  static bool ByteToDayHourAddress(int cmd, unsigned char* buf, int len, int& day, int& hour, int& third);
  static bool ByteToPrescription(unsigned char* buf, int len, PrescriptionInfo& out);
  static bool ByteToSwitchInt(unsigned char* buf, int len, int& out);
  // out: at least kDateTextSize bytes.
  static bool ByteToDateInfo(unsigned char* buf, int len, char* out);
  static bool ByteToPrescriptionData(unsigned char* buf, int len, PresEveryData* days, int& index, int packet);
  // The outputs are MachineInfo's firmwareVersion, productionDate and serialNumber.
  static bool CheckMachineInfo(unsigned char* raw, unsigned char* verified, int len, char* firmwareOut,
                               char* dateOut, char* serialOut);

  // --- step packets ---
  static bool ByteToHosuInfo(unsigned char* reply, int length, CommhosuInfo* records, int& index, int packet);
  static bool ByteToHosuInfoRX422(unsigned char* reply, int length, CommhosuInfo* records, int& index, int packet);
  static bool ByteToHosuInfoDay(unsigned char* reply, int length, CommhosuInfo* records, int& index, int packet);
  static bool ByteToHosuInfoDayRX422(unsigned char* reply, int length, CommhosuInfo* records, int& index,
                                     int packet);
  static bool ByteToHosuInfoDayRX4X0(unsigned char* reply, int length, CommhosuInfo* records, int& index,
                                     int packet);
  static void BuildPeriodTexts(HosuPeriodResult& period);

  // --- texts and dates ---
  // Throws std::invalid_argument("split:empty string") for an empty text or separator.
  static std::vector<std::string> SplitText(const std::string& text, const std::string& separator);
  // Throw std::invalid_argument for impossible dates (see DataConverterDates.cpp).
  static int DaysBetween(const std::string& fromDate, const std::string& toDate);
  static int HoursBetween(const std::string& fromDate, const std::string& fromTime, const std::string& toDateTime);
  // new[]-allocated; the caller delete[]s it.
  static char* TextToHex(const char* text);

  // --- RX442 frames: 10 cmd n sum payload (HID reports; the Bluetooth RX442 inside the
  // adapter frames). Builders need at least 20 bytes of out; the texts are record fields.
  // Defined in DataConverterHid.cpp. ---
  static bool ByteCmdToByteGet442(int command, unsigned char* out, int& length, int value);
  static bool ByteCmdToByteConfigInfo442(int command, unsigned char* out, int& length, GixConfigInfo config);
  static bool ByteCmdToByteD3N4RX442New(int command, unsigned char* out, int& length, GixConfigInfo config);
  static bool ByteCmdToByteTime_442(int command, unsigned char* out, int& length, const char* date,
                                    const char* time, int& timeZone);
  static bool ByteCmdToByteBind_442(int command, unsigned char* out, int& length, bool bind);
  static bool ByteCmdToPrescription442(unsigned char* out, int& length, PrescriptionInfo prescription, int command);
  static bool ByteCmdToPres442New(unsigned char* out, int& length, PrescriptionInfo prescription, int part);
  static bool ByteCmdToBootReady442New(int command, unsigned char* out, int& length);

  static bool ByteToSerialNumber442(const unsigned char* bytes, int length, char* serial);
  static bool ByteToMachineInfo442(const unsigned char* bytes, int length, MachineInfo& info, bool newProtocol);
  static bool ByteToVersion442New(const unsigned char* bytes, int length, MachineInfo& info);
  static bool ByteToDevicePara442(const unsigned char* bytes, int length, GixConfigInfo& config, bool newProtocol);
  static bool ByteToD3N4_442(const unsigned char* bytes, int length, GixConfigInfo& config);
  static bool ByteToD3N4RX442New(const unsigned char* bytes, int length, GixConfigInfo& config);
  static bool ByteToPrescriptionHid_442(const unsigned char* bytes, int length, PrescriptionInfo& prescription,
                                        bool newProtocol);
  static bool ByteToPrescription_442(const unsigned char* bytes, int length, PrescriptionInfo& prescription);
  static bool ByteToPrescSwitch_442(const unsigned char* bytes, int length, int& on);
  static bool ByteToIsBind442(const unsigned char* bytes, int length, bool& bound);
  static bool ByteToVoltage442(const unsigned char* bytes, int length, float& volts);
  static bool ByteToVoltage442New(const unsigned char* bytes, int length, int& first, int& second);
  static bool ByteToPacket442(const unsigned char* bytes, int length, int& days, int& hours, int& prescriptions);
  // maker: at least 16 bytes (GBK).
  static bool ByteToHardWare442New(const unsigned char* bytes, int length, char* maker);
  // date and time: at least kClockDateSize and kClockTimeSize bytes.
  static constexpr int kClockDateSize = 11, kClockTimeSize = 9;
  static bool ByteToDateAndTime442(const unsigned char* bytes, int length, char* date, char* time, bool newProtocol);
  static bool ConvertUTCToStandTime(bool dayOnly, long long seconds, char* date, char* time);
  static bool ByteToHosuInfo442(const unsigned char* bytes, int length, CommhosuInfo* records, int& index,
                                int packet, bool newProtocol);
  static bool ByteToHosuInfoDay442(const unsigned char* bytes, int length, CommhosuInfo* records, int& index,
                                   int packet);
  static bool ByteToHosuInfoDay442Hid(const unsigned char* bytes, int length, CommhosuInfo* records, int& index,
                                      int packet);
  static bool ByteToPrescription442(const unsigned char* bytes, int length, PresEveryData* results, int index);
  // Bulk answers: records must hold 744 hour or 31 day records, results 31.
  static bool ByteToAllHosuInfo442(const unsigned char* bytes, int length, CommhosuInfo* records, int& count);
  static bool ByteToAllHosuInfoDay442(const unsigned char* bytes, int length, CommhosuInfo* records, int& count);
  static bool ByteToAllPresInfoDay442(const unsigned char* bytes, int length, PresEveryData* results, int& count);

  // --- Bluetooth adapter: adapter frame 10 84 L S link around the device frame 1A cmd n chk payload; answers come
  // back as 10 85 frames in 25-byte slots. Builders write into a zeroed buffer the caller
  // made long enough for the frame they build. Parsers read the receive buffer as it
  // arrived (at least one 25-byte slot; the multi-piece ones as many slots as they need).
  // Defined in DataConverterBlue.cpp and DataConverterBlueRecords.cpp. ---
  static void FormatSendDataBlue(int cmd, unsigned char* out, int len, int n, int link);
  static void FormatClearData(int cmd, unsigned char* out, int len, int link);
  static void FormatSetDisplayModeBlue(int cmd, unsigned char* out, int mode, int len, int link);
  static void YearMonthDayInfoToByte(int cmd, unsigned char* out, int len, int n, int year, int month, int day,
                                     int hour, int link);
  static void PackageNumToByte(int cmd, unsigned char* out, int spare, int package, int link);
  static void PackageNumToByte862(int cmd, unsigned char* out, int spare, int first, int second, int link);
  // 23 bytes in the older layout, 25 in the newer (see UsesNewerConfigLayout).
  static void ConfigParaToByte(int cmd, MachineInfo info, unsigned char* out, int len, GixConfigInfo config,
                               int link);
  static bool UsesNewerConfigLayout(const MachineInfo& info);
  // RX988 device frames without the adapter header: out holds at least 18 bytes.
  static void ReadDataInfoToByte988(int cmd, unsigned char* out, int& outLen, int value);
  static bool CmdToByte988(int cmd, unsigned char* out, int& outLen, int value);
  // Wraps the n-byte device frame at buf (at most kBluePackLimit bytes) as 10 84 n+1 S 00
  // frame; buf holds n + 5 bytes. Longer frames are left as they are.
  static constexpr int kBluePackLimit = 32;
  static void WriteInPackingBlue(unsigned char* buf, int len, int& n);

  // 1 complete answer, 0 wrong or still incomplete, -1 the adapter's link-lost notice.
  static int CheckReceivedDataBlue(unsigned char* buf, int len, int spare);
  static int CheckReceivedDataBlue442(unsigned char* buf, int len, int spare);
  // dst holds at least len bytes (the relayed bytes are never more than the input).
  static void ReadOutPackingBlue(const unsigned char* src, int len, unsigned char* dst, int& count);

  static bool ByteToConfigPara(MachineInfo info, unsigned char* buf, int len, GixConfigInfo& config);
  static bool ByteToSerialNumBlue(unsigned char* buf, int len, MachineInfo& info);
  // date and time: at least kDateTextSize bytes each.
  static bool ByteToDataAndTimeBlue(unsigned char* buf, int len, char* date, char* time);
  static int ByteToDisplayModeBlue(unsigned char* buf, int len, int& mode);
  static int ByteToElectricityBlue(unsigned char* buf, int len, float& volts);
  static bool ByteToMorvekBind(unsigned char* buf, int len, bool& bound);
  static bool ByteToDayHourPackageBlue(unsigned char* buf, int len, int& a, int& b);

  // Multi-piece records of the Bluetooth pedometers.
  static bool ByteToDayData(unsigned char* buf, int len, int index, GixBaseDataBlue* days, GixBaseDataBlue* current);
  static bool ByteToDayOrHourOrCurrDate(unsigned char* buf, int len, GixBaseDataBlue* record, int kind);
  static bool ByteToHourOrCurrDataGotByPackNum(unsigned char* buf, int len, GixBaseDataBlue* record, int kind);
  // records: room for len / 50 records.
  static bool ByteToHourOrCurrDataGotByPackNum862(unsigned char* buf, int len, GixBaseDataBlue* records, int& count);
  static bool ByteToPrescriptionBlue(unsigned char* buf, int len, PrescriptionInfo& info);
  // out: 100 bytes (four adapter frames).
  static bool PrescriptionToByteBlue(int cmd, unsigned char* out, int len, PrescriptionInfo info, int link);
  static bool ByteToHosuInfo988(unsigned char* b, int len, CommhosuInfo* hours, int& index, int spare);
  static bool ByteToHosuInfoDay988(unsigned char* b, int len, CommhosuInfo* days, int& index, PresEveryData* results,
                                   int& spare, int packetNumber);
};
