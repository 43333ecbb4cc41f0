#include "FirmwareImage.h"

#include <filesystem>
#include <string>
#include <vector>

#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "FirmwareProtocol.h"
#include "tools/updater/SignatureCheck.h"
#include "tools/updater/UpdateSettings.h"
#include "platform/win/Windows.h"

namespace firmware {

namespace {

constexpr int kDownloadTries = 3;
constexpr int kUrlChars = 512;

bool Download(const char* url, const CString& path) {
  wchar_t wideUrl[kUrlChars] = {};
  if (!url || !*url || !CClientUtil::AnsiToWideBuf(wideUrl, kUrlChars, url)) return false;
  for (int attempt = 0; attempt < kDownloadTries; ++attempt)
    if (CClientUtil::DownloadToFile(wideUrl, path)) return true;
  return false;
}

bool SignatureHolds(const char* url, const CString& imagePath, const std::string& keyPem) {
  const std::string signatureUrl = std::string(url) + kSignatureSuffix;
  const CString signaturePath = imagePath + CString(kSignatureSuffix);
  const bool holds = !keyPem.empty() && Download(signatureUrl.c_str(), signaturePath) &&
                     VerifyProgramSignature(plat::NativePath(imagePath.GetString()),
                                            plat::NativePath(signaturePath.GetString()), keyPem);
  DeleteFileW(signaturePath);
  return holds;
}

}  // namespace

bool UpdatesEnabled() { return !PublisherKeySetting(kPublisherKeyValue).empty(); }

CString PrepareDownloadFolder() {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE)) {
    Log().Log(1, "没有找到Application Data文件夹或相关文件夹创建失败");
    return CString();
  }
  const CString folder = CString(appData) + L"\\" + kDownloadFolder;
  if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(folder, nullptr)) {
    Log().Log(1, "没有找到Application Data文件夹或相关文件夹创建失败");
    return CString();
  }
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(folder + L"\\*", &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && std::wcsstr(found.cFileName, L".bin"))
        DeleteFileW(folder + L"\\" + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  return folder;
}

CString ImagePathIn(const CString& folder) {
  // Without the download folder there is no place for the image (not the drive's root).
  return folder.IsEmpty() ? CString() : folder + L"\\" + kImageFile;
}

bool DownloadImage(const char* url, const CString& imagePath) {
  return !imagePath.IsEmpty() && Download(url, imagePath) && ImageAccepted(url, imagePath);
}

bool ImageAccepted(const char* url, const CString& imagePath) {
  std::error_code error;
  const auto size = std::filesystem::file_size(plat::NativePath(imagePath.GetString()), error);
  bool accepted = !error && size == static_cast<std::uintmax_t>(kImageBytes);
  if (!accepted) {
    Log().Log(1, "固件文件大小不符：%lld", error ? -1LL : static_cast<long long>(size));
  } else if (!SignatureHolds(url, imagePath, PublisherKeySetting(kPublisherKeyValue))) {
    Log().Log(1, "固件签名校验失败");
    accepted = false;
  }
  if (!accepted) DeleteFileW(imagePath);
  return accepted;
}

}  // namespace firmware
