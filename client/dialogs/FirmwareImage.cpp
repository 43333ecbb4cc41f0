#include "FirmwareImage.h"

#include <fstream>
#include <optional>

#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "FirmwareProtocol.h"
#include "tools/updater/SignatureCheck.h"
#include "tools/updater/UpdateSettings.h"
#include "platform/win/CodePage.h"
#include "platform/win/Windows.h"

namespace firmware {

namespace {

constexpr int kDownloadTries = 3;
constexpr int kUrlChars = 512;
// Ed25519 signatures are 64 bytes, RSA ones at most a few hundred: a longer file is none.
constexpr std::size_t kSignatureLimit = 4096;
// The download before its checks; swept with the images (its name holds ".bin").
constexpr const wchar_t* kUncheckedSuffix = L".unchecked";

bool Download(const std::string& url, const CString& path) {
  wchar_t wideUrl[kUrlChars] = {};
  if (url.empty() || !CClientUtil::AnsiToWideBuf(wideUrl, kUrlChars, url.c_str())) return false;
  for (int attempt = 0; attempt < kDownloadTries; ++attempt)
    if (CClientUtil::DownloadToFile(wideUrl, path)) return true;
  return false;
}

// The file's bytes, read once: at most `limit` + 1, so that a longer file shows as such.
// Nothing when it cannot be read.
std::optional<ImageBytes> ReadOnce(const CString& path, std::size_t limit) {
  std::ifstream in(plat::NativePath(path.GetString()), std::ios::binary);
  if (!in) return std::nullopt;
  ImageBytes bytes(limit + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

ImageBytes PublisherStatement(std::string_view model, std::string_view version, const ImageBytes& image) {
  std::string head = kStatementLabel;
  head += '\0';
  head += model;
  head += '\0';
  head += version;
  head += '\0';
  ImageBytes statement(head.begin(), head.end());
  statement.insert(statement.end(), image.begin(), image.end());
  return statement;
}

// The signature downloaded beside the image, when it holds for the offer; empty otherwise.
std::string OfferSignature(const ImageOffer& offer, const ImageBytes& image, const CString& signaturePath) {
  if (PublisherKeySetting(kPublisherKeyValue).empty() || !Download(offer.url + kSignatureSuffix, signaturePath))
    return std::string();
  const std::optional<ImageBytes> read = ReadOnce(signaturePath, kSignatureLimit);
  DeleteFileW(signaturePath);
  if (!read || read->size() > kSignatureLimit) return std::string();
  std::string signature(read->begin(), read->end());
  return SignatureHolds(offer.model, offer.version, image, signature) ? signature : std::string();
}

// The checks on the bytes as read; each refusal has its log line. The signature they
// passed with, or nothing.
std::string ImageAccepted(const ImageOffer& offer, const std::optional<ImageBytes>& image, const CString& signaturePath) {
  if (!image) {
    Log().Log(1, "读取文件失败");
    return std::string();
  }
  if (image->size() != static_cast<std::size_t>(kImageBytes)) {
    if (image->size() > static_cast<std::size_t>(kImageBytes))
      Log().Log(1, "固件文件大小不符：超过%d", kImageBytes);
    else
      Log().Log(1, "固件文件大小不符：%d", static_cast<int>(image->size()));
    return std::string();
  }
  std::string signature = OfferSignature(offer, *image, signaturePath);
  if (signature.empty()) Log().Log(1, "固件签名校验失败");
  return signature;
}

}  // namespace

ImageOffer MakeOffer(std::string_view url, std::string_view model, std::string_view version) {
  return ImageOffer{std::string(url), plat::GbkToUtf8(model), plat::GbkToUtf8(version)};
}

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

CheckedImage DownloadImage(const ImageOffer& offer, const CString& imagePath) {
  if (imagePath.IsEmpty()) return {};
  const CString unchecked = imagePath + kUncheckedSuffix;
  if (!Download(offer.url, unchecked)) return {};
  std::optional<ImageBytes> image = ReadOnce(unchecked, static_cast<std::size_t>(kImageBytes));
  std::string signature = ImageAccepted(offer, image, imagePath + CString(kSignatureSuffix));
  if (!signature.empty() && !MoveFileExW(unchecked, imagePath, MOVEFILE_REPLACE_EXISTING)) {
    Log().Log(1, "固件文件保存失败");
    signature.clear();
  }
  if (signature.empty()) {
    DeleteFileW(unchecked);
    return {};
  }
  return {std::move(*image), std::move(signature)};
}

bool SignatureHolds(std::string_view model, std::string_view version, const ImageBytes& image,
                    const std::string& signature) {
  const std::string keyPem = PublisherKeySetting(kPublisherKeyValue);
  if (keyPem.empty() || signature.empty()) return false;
  const ImageBytes statement = PublisherStatement(model, version, image);
  return VerifySignature(statement.data(), statement.size(), signature, keyPem);
}

}  // namespace firmware
