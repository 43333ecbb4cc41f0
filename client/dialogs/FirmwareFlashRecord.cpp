/*
 * Keeps one firmware flash record as a file in the user's application data folder. Encoding writes
 * a header line, seven length-prefixed fields and a SHA-256 line over all that precedes it;
 * decoding accepts that exact layout and nothing else. Saving goes through a temporary file and a
 * rename, and reading moves a record that fails to decode aside. Saving, reading, clearing and
 * setting aside share one process-wide lock, which the path functions and the presence check do
 * not take.
 */
#include "FirmwareFlashRecord.h"

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "CtrelmLogger.h"
#include "FirmwareProtocol.h"
#include "platform/win/CodePage.h"
#include "platform/win/DurableFile.h"
#include "platform/win/Lock.h"
#include "platform/win/PutBack.h"
#include "platform/win/Windows.h"

namespace firmware {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "trelm-flash-record 1\n";
constexpr std::string_view kDigestName = "sha256 ";
constexpr std::size_t kDigestHex = 64;
constexpr const wchar_t* kFolder = L"TrelmFirmware";
constexpr const wchar_t* kFile = L"flash.rec";
constexpr const wchar_t* kRefusedSuffix = L".refused";

// The fields in their order, with the most bytes each may hold.
struct FieldRule {
  std::string_view name;
  std::size_t most;
};
constexpr FieldRule kModel{"model", 64}, kVersion{"version", 256}, kSerial{"serial", 64}, kPort{"port", 1024},
    kBefore{"before", 65536}, kSignature{"signature", 4096}, kImage{"image", static_cast<std::size_t>(kImageBytes)};
// A length needs no more digits than the longest field's.
constexpr std::size_t kLengthDigits = 6;
// Everything a whole record can take up, and one byte more to show a longer file as such.
constexpr std::size_t kRecordLimit = 256 * 1024;

// The records of this process are read and replaced one at a time (by the writers, the
// finish and the road that reads the device whole; never the UI thread).
plat::Lock& FileLock() {
  // Allocated once and never freed, so the lock stays valid for threads still running while static
  // objects are destroyed.
  static auto* lock = new plat::Lock;
  return *lock;
}

// Gives two lowercase hex digits per byte, high half first (0xA7 becomes "a7"), so 32 bytes yield
// the 64 characters of kDigestHex. A failed hash gives an empty string, which DecodeFlashRecord
// can never match against 64 characters.
std::string Digest(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return std::string();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

// A model of "GM300" becomes "model 5", a newline, "GM300" and a newline. Since the length comes
// first, the bytes may themselves hold newlines or zeros, as a binary image can.
void PutField(std::string& out, const FieldRule& rule, std::string_view bytes) {
  out.append(rule.name);
  out += ' ';
  out += std::to_string(bytes.size());
  out += '\n';
  out.append(bytes);
  out += '\n';
}

// Reads the bytes in order, each step refusing what is not the record's.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  // Consumes the text only on a full match. Input shorter than the text compares unequal, because
  // substr stops at the end.
  bool Literal(std::string_view text) {
    if (rest_.substr(0, text.size()) != text) return false;
    rest_.remove_prefix(text.size());
    return true;
  }
  // "<name> <length>\n<bytes>\n"; the length in plain decimal digits, within the rule.
  bool Field(const FieldRule& rule, std::string_view& bytes, std::string& why) {
    if (!Literal(rule.name) || !Literal(" ")) return Refuse(why, "缺少字段", rule);
    std::size_t length = 0, digits = 0;
    while (digits < rest_.size() && rest_[digits] >= '0' && rest_[digits] <= '9') {
      // The digit count is checked before the multiplication, so the length stays at or below
      // 999999 and cannot overflow; a seventh digit is refused.
      if (++digits > kLengthDigits) return Refuse(why, "长度位数过多", rule);
      length = length * 10 + static_cast<std::size_t>(rest_[digits - 1] - '0');
    }
    // Each length has just one spelling: "0" passes, "05" does not.
    if (digits == 0 || (digits > 1 && rest_[0] == '0')) return Refuse(why, "长度不是数字", rule);
    rest_.remove_prefix(digits);
    if (length > rule.most) return Refuse(why, "长度超出范围", rule);
    // The size test must come before rest_[length] is read, or a cut-off file would be indexed
    // past its end.
    if (!Literal("\n") || rest_.size() < length + 1 || rest_[length] != '\n') return Refuse(why, "字段不完整", rule);
    bytes = rest_.substr(0, length);
    rest_.remove_prefix(length + 1);
    return true;
  }
  std::string_view Rest() const { return rest_; }

 private:
  static bool Refuse(std::string& why, const char* what, const FieldRule& rule) {
    why = std::string(what) + "：" + std::string(rule.name);
    return false;
  }
  // A view into the caller's bytes, as are the fields handed out, so that buffer must outlive
  // both.
  std::string_view rest_;
};

std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  // The final newline ends the last line and adds no empty one: "COM3\nCOM4\n" gives two entries.
  // A last line without a newline is kept.
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    lines.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
  return lines;
}

fs::path Native(const std::wstring& path) { return fs::path(plat::NativePath(path.c_str())); }

// The file's bytes, at most the limit and one more; nothing when it is not there.
std::optional<std::string> ReadFile(const fs::path& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return std::nullopt;
  std::string bytes(kRecordLimit + 1, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  // An empty string, unlike nullopt, goes on to the decoder, fails at the header and is treated as
  // a refused record, not an absent one.
  if (failed) return std::string();
  return bytes;
}

// The caller must hold FileLock. If the rename fails, deletion is tried instead, so that the same
// bad record is not met again at the next read.
void SetAside(const std::string& why) {
  Log().Log(1, "固件更新记录无法使用（%s），已移到一旁", plat::Utf8ToGbk(why).c_str());
  std::error_code failed;
  fs::rename(Native(FlashRecordPath()), Native(RefusedFlashRecordPath()), failed);
  if (failed) fs::remove(Native(FlashRecordPath()), failed);
}

// The caller must hold FileLock, since a refused record is moved here. The output is assigned only
// when the result is Read.
RecordRead ReadLocked(FlashRecord& record) {
  const std::wstring path = FlashRecordPath();
  if (path.empty()) return RecordRead::None;
  const std::optional<std::string> bytes = ReadFile(Native(path));
  if (!bytes) return RecordRead::None;
  std::string why;
  std::optional<FlashRecord> read = DecodeFlashRecord(*bytes, why);
  if (!read) {
    SetAside(why);
    return RecordRead::Refused;
  }
  record = std::move(*read);
  return RecordRead::Read;
}

}  // namespace

std::string EncodeFlashRecord(const FlashRecord& record) {
  std::string before;
  for (const std::string& port : record.portsBefore) {
    // The names are joined by newlines, so one containing a newline would come back as two, and an
    // empty one as a blank entry.
    if (port.empty() || port.find('\n') != std::string::npos) continue;
    before += port;
    before += '\n';
  }
  std::string out(kHeader);
  PutField(out, kModel, record.model);
  PutField(out, kVersion, record.version);
  PutField(out, kSerial, record.serial);
  PutField(out, kPort, record.port);
  PutField(out, kBefore, before);
  PutField(out, kSignature, record.signature);
  PutField(out, kImage, std::string_view(reinterpret_cast<const char*>(record.image.data()), record.image.size()));
  // Taken before the digest line is appended, so it covers the header and all seven fields but not
  // itself.
  const std::string digest = Digest(out);
  out.append(kDigestName);
  out += digest;
  out += '\n';
  return out;
}

std::optional<FlashRecord> DecodeFlashRecord(std::string_view bytes, std::string& why) {
  Reader in(bytes);
  if (!in.Literal(kHeader)) {
    why = "不是固件更新记录";
    return std::nullopt;
  }
  std::string_view model, version, serial, port, before, signature, image;
  // The reader only moves forward, so this order must stay the same as the PutField calls in
  // EncodeFlashRecord.
  for (const auto& [rule, field] : {std::pair{&kModel, &model}, {&kVersion, &version}, {&kSerial, &serial},
                                    {&kPort, &port}, {&kBefore, &before}, {&kSignature, &signature},
                                    {&kImage, &image}})
    if (!in.Field(*rule, *field, why)) return std::nullopt;
  // Must be measured before the digest name is consumed. In a 1000-byte file the digest line takes
  // 7 + 64 + 1 = 72 bytes, leaving 928 covered.
  const std::string_view covered = bytes.substr(0, bytes.size() - in.Rest().size());
  // The exact size check rejects both a truncated digest and extra bytes after it, and makes the
  // calls to back and substr valid.
  if (!in.Literal(kDigestName) || in.Rest().size() != kDigestHex + 1 || in.Rest().back() != '\n' ||
      in.Rest().substr(0, kDigestHex) != Digest(covered)) {
    why = "校验和不符";
    return std::nullopt;
  }
  // The port and the list of earlier ports may be empty; these fields may not.
  if (model.empty() || version.empty() || serial.empty() || signature.empty() ||
      image.size() != static_cast<std::size_t>(kImageBytes)) {
    why = "内容不完整";
    return std::nullopt;
  }
  FlashRecord record;
  record.model = model;
  record.version = version;
  record.serial = serial;
  record.port = port;
  record.portsBefore = SplitLines(before);
  record.signature = signature;
  record.image.assign(image.begin(), image.end());
  return record;
}

std::wstring FlashRecordPath() {
  wchar_t appData[MAX_PATH] = {};
  // TRUE creates the folder when it is missing. An empty path tells the callers that there is no
  // place for a record.
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE)) return std::wstring();
  return std::wstring(appData) + L"\\" + kFolder + L"\\" + kFile;
}

std::wstring RefusedFlashRecordPath() {
  const std::wstring path = FlashRecordPath();
  return path.empty() ? path : path + kRefusedSuffix;
}

bool SaveFlashRecord(const FlashRecord& record) {
  // As before there was a record: told saved, nothing written.
  if (TRELM_PUT_BACK(FlashUnrecorded)) return true;
  const std::lock_guard lock(FileLock());
  const std::wstring path = FlashRecordPath();
  std::error_code failed;
  bool saved = false;
  if (!path.empty()) {
    // The temporary file lies in the same folder, so the rename stays on one volume and replaces
    // the old record only after the new one is completely written. A failed write leaves the old
    // record in place.
    const fs::path file = Native(path), temp = Native(path + L".new");
    fs::create_directories(file.parent_path(), failed);
    saved = !failed && plat::WriteDurably(temp, EncodeFlashRecord(record));
    if (saved) {
      fs::rename(temp, file, failed);
      saved = !failed;
    }
    if (!saved) fs::remove(temp, failed);
  }
  if (!saved) Log().Log(1, "固件更新记录保存失败");
  return saved;
}

RecordRead ReadFlashRecord(FlashRecord& record) {
  const std::lock_guard lock(FileLock());
  return ReadLocked(record);
}

// Tests only that the file exists; the record may still be refused when read.
bool FlashRecordPresent() {
  const std::wstring path = FlashRecordPath();
  std::error_code failed;
  return !path.empty() && fs::exists(Native(path), failed);
}

void ClearFlashRecord() {
  const std::lock_guard lock(FileLock());
  const std::wstring path = FlashRecordPath();
  std::error_code failed;
  if (!path.empty()) fs::remove(Native(path), failed);
}

void SetAsideFlashRecord(const std::string& why) {
  const std::lock_guard lock(FileLock());
  if (!FlashRecordPath().empty()) SetAside(why);
}

// Reading, comparing and removing happen under one hold of the lock, so no other thread here can
// save a different record in between and lose it. ReadLocked is used because the lock is already
// held. An empty serial matches nothing, and an undecodable record is set aside and answers false.
bool ClearFlashRecordOf(const std::string& model, const std::string& serial) {
  const std::lock_guard lock(FileLock());
  FlashRecord record;
  if (serial.empty() || ReadLocked(record) != RecordRead::Read || record.model != model || record.serial != serial)
    return false;
  std::error_code failed;
  fs::remove(Native(FlashRecordPath()), failed);
  return true;
}

}  // namespace firmware
