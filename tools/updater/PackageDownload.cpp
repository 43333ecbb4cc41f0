/*
 * Works out the directory the update package comes from and copies the package over HTTP into a
 * local file. The caller reads the directory first, falls back to the default address when that
 * read fails, and hands the finished address to the download. The functions share no state, so the
 * caller can repeat a failed download with the same arguments.
 */
#include "PackageDownload.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "CtrelmLogger.h"
#include "FilesUnderWay.h"
#include "UpdateSettings.h"
#include "platform/net/AfxInet.h"
#include "platform/win/Windows.h"

namespace {

constexpr DWORD kConnectTimeoutMs = 2000;
constexpr DWORD kConnectRetries = 3;
constexpr UINT kPieceBytes = 10240;
constexpr int kLineChars = 1024;

}  // namespace

bool ReadUpdateUrlBase(char* buffer, const std::wstring& folder) {
  std::memset(buffer, 0, kUrlDirBytes);
  std::wstring path = folder + L"\\UpdateUrl";
  FILE* file = _wfopen(path.c_str(), L"rt");
  if (!file) return false;
  char line[kLineChars] = {};
  char piece[kLineChars];
  while (std::fgets(piece, sizeof piece, file)) std::memcpy(line, piece, sizeof piece);
  std::fclose(file);

  const char* slash = std::strrchr(line, '/');
  size_t keep = slash ? static_cast<size_t>(slash - line) + 1 : 0;
  // At most 259 bytes get copied, so the last zero from the memset still ends the string.
  if (keep >= kUrlDirBytes) return false;
  std::memcpy(buffer, line, keep);
  return true;
}

std::wstring DefaultPackageAddress() {
  return L"http://" + UpdateHostSetting() + L"/zolvidatasync/" + kPackageName;
}

int DownloadPackageFile(const std::wstring& address, const std::wstring& target) {
  DWORD service = 0;
  CString server, object;
  INTERNET_PORT port = 0;
  if (!AfxParseURL(address.c_str(), service, server, object, port)) return 0;

  CInternetSession session(nullptr, 1, PRE_CONFIG_INTERNET_ACCESS);
  std::unique_ptr<CHttpConnection> connection;
  std::unique_ptr<CHttpFile> request;
  // Closes the request and connection before the session they came from. The null checks let it
  // run from an exit where either does not exist yet.
  auto closeAll = [&] {
    if (request) request->Close();
    if (connection) connection->Close();
    session.Close();
  };
  try {
    session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, kConnectTimeoutMs);
    session.SetOption(INTERNET_OPTION_CONNECT_RETRIES, kConnectRetries);
    // Plain HTTP on the address's port, whatever the scheme says.
    connection.reset(session.GetHttpConnection(server, port));
    if (!connection) return closeAll(), 0;
    request.reset(connection->OpenRequest(HTTP_VERB_GET, object, nullptr, 1, nullptr, nullptr,
                                          INTERNET_FLAG_EXISTING_CONNECT));
    if (!request || !request->SendRequest()) return closeAll(), 0;
    DWORD status = 0;
    if (!request->QueryInfoStatusCode(status) || status != 200) return closeAll(), 0;

    // Removed, should the run be ended while it is written.
    const FileUnderWay underWay(plat::NativePath(target));
    if (!underWay.Allowed()) return closeAll(), 0;
    // Truncates what an earlier attempt left, so a retry starts again from byte 0. A refused
    // request has already returned and leaves the old file as it was.
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return closeAll(), 0;
    DWORD expected = 0;
    // Without a length, 0 turns off the short-body test below, and the first empty read alone
    // marks the end.
    if (!request->QueryInfo(HTTP_QUERY_CONTENT_LENGTH, expected)) expected = 0;

    char piece[kPieceBytes];
    unsigned long long total = 0;
    bool writeFailed = false;
    for (;;) {
      UINT n = request->Read(piece, kPieceBytes);
      if (n == 0) break;
      DWORD done = 0;
      if (!WriteFile(file, piece, n, &done, nullptr) || done != n) {
        writeFailed = true;
        break;
      }
      total += done;
    }
    CloseHandle(file);
    if (total < expected) {
      CtrelmLogger::Instance()->Log(3, "@zip升级包大小为%d,实际下载文件大小为%d,下载文件缺失", static_cast<int>(expected),
                                    static_cast<int>(total));
      return closeAll(), 0;
    }
    closeAll();
    // A full disk is no download.
    return writeFailed ? 0 : 1;
  } catch (CInternetException* e) {
    e->Delete();
    closeAll();
    return 0;
  }
}
