#pragma once
// What the client keeps of a firmware flash from before its boot order until the image is
// whole on the device, so that a pedometer left in its boot loader (the client killed,
// the power gone, the cable pulled mid-flash) is finished by the next start, or when its
// port comes back: the image that passed its checks and the signature it passed with, the
// model and the version offered, the device's serial number, the ports present before the
// boot order, and the boot loader's port once one is tried.
//
// One record at most, in "<application data>\TrelmFirmware\flash.rec", replaced whole
// (temporary file, fsync, rename). As bytes: the line "trelm-flash-record 1", then each
// field as "<name> <length>\n<bytes>\n" in a fixed order, then "sha256 <hex>\n" over
// everything before it. A record that is cut, changed or of another kind is refused with
// a log line and set aside ("flash.rec.refused"), never used.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FirmwareImage.h"

namespace firmware {

struct FlashRecord {
  std::string model;     // UTF-8, as the offer named it
  std::string version;   // the version offered, UTF-8
  std::string serial;    // the device's serial number, as its road read it
  ImageBytes image;      // the checked image: 131,072 bytes
  std::string signature;  // the publisher's signature that it passed with
  // The identity (plat::dev::SerialPortInfo::identity) of the port the boot loader was
  // tried on last; empty until one is.
  std::string port;
  // The identities of the serial ports present before the boot order: none of them is the
  // boot loader's, unless it is `port`.
  std::vector<std::string> portsBefore;
};

// The record's bytes. A port identity that holds a line break cannot be kept, and is left
// out of portsBefore.
std::string EncodeFlashRecord(const FlashRecord& record);
// The record those bytes hold; nothing, with the reason (UTF-8), for anything else.
std::optional<FlashRecord> DecodeFlashRecord(std::string_view bytes, std::string& why);

// The record's file; empty when the application-data folder cannot be had.
std::wstring FlashRecordPath();
// Where a refused record is set aside.
std::wstring RefusedFlashRecordPath();

// Replaces the record (logged when it cannot be).
bool SaveFlashRecord(const FlashRecord& record);
enum class RecordRead { None, Read, Refused };
// Reads the record; one refused is logged and set aside.
RecordRead ReadFlashRecord(FlashRecord& record);
// There is a record file (read or not).
bool FlashRecordPresent();
// Removes the record.
void ClearFlashRecord();
// Sets the record aside, with the reason (UTF-8) in the log: it is not to be used.
void SetAsideFlashRecord(const std::string& why);
// Removes the record when it is the flash of this device (its model and serial number):
// its road read it whole, so it runs its firmware. True when one was removed.
bool ClearFlashRecordOf(const std::string& model, const std::string& serial);

}  // namespace firmware
