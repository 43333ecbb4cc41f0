// The firmware flash's record as the client reads it back at its start: whatever lies in
// the file (cut short, grown, a byte changed, another kind of file) is read whole and
// used, or refused and set aside, never used in part. The first byte picks: even, the
// input's bytes lie in the file as they are; odd, a record made of the input's fields is
// written whole and then, by the pick, left so, cut, grown or given a changed byte.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "CtrelmLogger.h"
#include "FirmwareFlashRecord.h"
#include "FirmwareProtocol.h"
#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "platform/win/Folders.h"

namespace {

namespace fs = std::filesystem;

void Check(bool holds, const char* what) {
  if (!holds) fuzz::Fail(what);
}

// A record of the input: its texts cut at NULs, the image its bytes repeated.
firmware::FlashRecord RecordOf(const fuzz::Input& in) {
  const std::vector<std::string> fields = in.Fields('\0', 6);
  firmware::FlashRecord record;
  record.model = fields[0].substr(0, 64);
  record.version = fields[1].substr(0, 256);
  record.serial = fields[2].substr(0, 64);
  record.port = fields[3].substr(0, 1024);
  for (std::size_t from = 0; from < fields[4].size() && record.portsBefore.size() < 8;) {
    const std::size_t end = std::min(fields[4].find('\n', from), fields[4].size());
    record.portsBefore.push_back(fields[4].substr(from, end - from));
    from = end + 1;
  }
  record.signature = fields[5].substr(0, 4096);
  record.image.resize(firmware::kImageBytes);
  for (std::size_t i = 0; i < record.image.size(); ++i)
    record.image[i] = in.length ? in.bytes[i % in.length] : static_cast<unsigned char>(i);
  return record;
}

bool Same(const firmware::FlashRecord& a, const firmware::FlashRecord& b) {
  return a.model == b.model && a.version == b.version && a.serial == b.serial && a.port == b.port &&
         a.portsBefore == b.portsBefore && a.signature == b.signature && a.image == b.image;
}

// Whether the record has every field a record needs.
bool Complete(const firmware::FlashRecord& r) {
  return !r.model.empty() && !r.version.empty() && !r.serial.empty() && !r.signature.empty();
}

// Whether every port identity can be kept (Encode leaves the others out).
bool PortsKept(const firmware::FlashRecord& r) {
  for (const std::string& port : r.portsBefore)
    if (port.empty() || port.find('\n') != std::string::npos) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The refusals' log lines go to the log file of the scratch home.
  fuzz::ScratchRoot();
  ConfigureClientLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path file = plat::NativePath(firmware::FlashRecordPath());
  const fs::path refused = plat::NativePath(firmware::RefusedFlashRecordPath());
  const fuzz::Input in(data, size);
  std::string bytes = in.Text();
  std::optional<firmware::FlashRecord> made;
  if (in.pick % 2) {
    made = RecordOf(in);
    bytes = firmware::EncodeFlashRecord(*made);
    const std::size_t at = in.length ? in.bytes[0] * 977u % bytes.size() : 0;
    switch (in.pick / 2 % 4) {
      case 0: break;
      case 1: bytes.resize(at); break;                                  // cut short
      case 2: bytes += static_cast<char>(in.pick); break;               // grown
      case 3: bytes[at] = static_cast<char>(bytes[at] ^ (in.pick | 1)); break;  // a byte changed
    }
  }

  std::string why;
  const std::optional<firmware::FlashRecord> decoded = firmware::DecodeFlashRecord(bytes, why);
  Check(decoded || !why.empty(), "a refusal without its reason");
  if (decoded) {
    // Only a record written whole is read, and it is read as it was written.
    Check(decoded->image.size() == static_cast<std::size_t>(firmware::kImageBytes), "an image of another length read");
    Check(firmware::EncodeFlashRecord(*decoded) == bytes, "a record read that is not the one written");
    if (made && PortsKept(*made)) Check(Same(*decoded, *made), "a record read otherwise than written");
  }
  if (made && in.pick / 2 % 4 == 0) Check(decoded.has_value() == Complete(*made), "a whole record refused");
  if (made && in.pick / 2 % 4 != 0) Check(!decoded, "a record cut, grown or changed was read");

  // In the file: read and kept, or refused and set aside; the next read finds none.
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  fs::remove(refused, ignored);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  firmware::FlashRecord read;
  const firmware::RecordRead result = firmware::ReadFlashRecord(read);
  Check(result == (decoded ? firmware::RecordRead::Read : firmware::RecordRead::Refused), "the file read otherwise");
  Check(fs::exists(file) == decoded.has_value(), "a refused record left in place, or a sound one moved");
  Check(fs::exists(refused) != decoded.has_value(), "a refused record not set aside");
  if (!decoded) Check(firmware::ReadFlashRecord(read) == firmware::RecordRead::None, "a refused record read again");
  fs::remove(file, ignored);
  return 0;
}
