/*
 * Unpacks a downloaded package into the download folder and decides whether its download program
 * may run. UnpackAndCheckPackage first has UnpackPackage write the entries, then looks for the two
 * required members and checks the program's signature. Execute permission comes last, so a failure
 * at any earlier step returns false without granting it.
 */
#include "PackageCheck.h"

#include <sys/stat.h>

#include "CtrelmLogger.h"
#include "PackageArchive.h"
#include "SignatureCheck.h"
#include "UpdateSettings.h"
#include "platform/win/Windows.h"

namespace {

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Reads every record first, so an oversized package writes nothing.
int CheckEntries(ArchiveHandle* archive, int count) {
  // Each size is at most 0x7FFFFFFF and the sum is tested after every addition, so the 64-bit
  // total cannot overflow.
  unsigned long long total = 0;
  for (int i = 0; i < count; ++i) {
    ArchiveEntry entry;
    if (int code = GetArchiveEntry(archive, i, &entry); code != kArchiveOk) return code;
    total += static_cast<unsigned long long>(entry.uncompressedSize);
    if (total > kMaxUnpackedBytes) return kArchiveBadData;
  }
  return kArchiveOk;
}

}  // namespace

int UnpackPackage(const std::wstring& downloadDir, const std::wstring& packagePath) {
  ArchiveHandle* archive = OpenArchive(packagePath.c_str());
  if (!archive) return g_archiveLastError;
  int code = SetArchiveBaseDir(archive, downloadDir.c_str());
  ArchiveEntry head;
  if (code == kArchiveOk) code = GetArchiveEntry(archive, -1, &head);
  // For index -1 the record's `index` holds the number of entries.
  int count = code == kArchiveOk ? head.index : 0;
  if (code == kArchiveOk) code = CheckEntries(archive, count);
  // The first failing entry ends the loop, and its code is what the caller gets.
  for (int i = 0; code == kArchiveOk && i < count; ++i) {
    ArchiveEntry entry;
    code = GetArchiveEntry(archive, i, &entry);
    if (code == kArchiveOk) code = ExtractArchiveEntry(archive, i, entry.name);
  }
  CloseArchive(archive);
  return code;
}

bool UnpackAndCheckPackage(const std::wstring& downloadDir, const std::wstring& packagePath) {
  auto* log = CtrelmLogger::Instance();
  if (int code = UnpackPackage(downloadDir, packagePath); code != kArchiveOk) {
    log->Log(3, "升级包解压失败,error code=0x%x", code);
    return false;
  }
  if (!FileExists(downloadDir + L"\\" + kSetupMember)) {
    log->Log(3, "压缩包里没有trelm_setup.exe");
    return false;
  }
  std::wstring program = downloadDir + L"\\" + kDownloadMember;
  if (!FileExists(program)) {
    log->Log(3, "压缩包里没有trelmUpdateDownload.exe");
    return false;
  }
  std::string nativeProgram = plat::NativePath(program);
  // The signature is read from a file beside the program, named as the program plus
  // kSignatureSuffix.
  if (!VerifyProgramSignature(nativeProgram, plat::NativePath(program + kSignatureSuffix),
                              UpdatePublisherKeySetting())) {
    log->Log(3, "trelmUpdateDownload.exe签名验证失败");
    return false;
  }
  // Only the verified program becomes runnable.
  return chmod(nativeProgram.c_str(), 0700) == 0;
}
