// CClientUtil::DownloadToFile: an HTTP GET into a file that only appears when the whole
// body has arrived.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ClientUtil.h"
#include "platform/net/AfxInet.h"

namespace {

constexpr DWORD kConnectTimeoutMs = 2000;
constexpr DWORD kConnectRetries = 3;
constexpr UINT kBlock = 10240;

// A temporary file beside the target, removed unless it was committed.
class PartFile {
 public:
  explicit PartFile(const std::string& target) : target_(target), temp_(target + ".partXXXXXX") {
    // mkstemp replaces the X's inside temp_ itself, so temp_ then holds the real name for unlink
    // and rename.
    fd_ = mkstemp(temp_.data());
    created_ = fd_ >= 0;
  }
  ~PartFile() {
    if (fd_ >= 0) close(fd_);
    if (created_ && !committed_) unlink(temp_.c_str());
  }
  bool ok() const { return fd_ >= 0; }
  // write may take fewer bytes than asked, so the loop goes on with the rest.
  bool Write(const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = write(fd_, data, size);
      if (n < 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  // The data is flushed to disk before the rename gives it the target's name. The rename replaces
  // an existing target in one step, which needs both names on one file system; hence the temporary
  // file beside the target.
  bool Commit() {
    if (fsync(fd_) != 0 || close(fd_) != 0) {
      fd_ = -1;
      return false;
    }
    fd_ = -1;
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) return false;
    // Set only after the rename, so that after a failed rename the destructor still unlinks the
    // temporary file.
    committed_ = true;
    return true;
  }

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool created_ = false;
  bool committed_ = false;
};

}  // namespace

BOOL CClientUtil::DownloadToFile(const wchar_t* url, const wchar_t* path) {
  if (!url || !path || !*url || !*path) return FALSE;
  DWORD service = 0;
  CString server, object;
  INTERNET_PORT port = 0;
  if (!AfxParseURL(url, service, server, object, port)) return FALSE;

  CInternetSession session;
  // Declared in this order so that the file is destroyed first, then the connection, then the
  // session.
  std::unique_ptr<CHttpConnection> connection;
  std::unique_ptr<CHttpFile> file;
  try {
    session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, kConnectTimeoutMs);
    session.SetOption(INTERNET_OPTION_CONNECT_RETRIES, kConnectRetries);
    // An https address needs the secure flag on both the connection and the request.
    DWORD flags = service == AFX_INET_SERVICE_HTTPS ? INTERNET_FLAG_SECURE : 0;
    connection.reset(session.GetHttpConnection(server, flags, port));
    if (!connection) return FALSE;
    file.reset(connection->OpenRequest(HTTP_VERB_GET, object, nullptr, 1, nullptr, nullptr,
                                       INTERNET_FLAG_EXISTING_CONNECT | flags));
    if (!file || !file->SendRequest()) return FALSE;
    DWORD status = 0;
    if (!file->QueryInfoStatusCode(status) || status != 200) return FALSE;

    DWORD expected = 0;
    // A reply without a Content-Length is accepted at whatever length it ends.
    bool haveLength = file->QueryInfo(HTTP_QUERY_CONTENT_LENGTH, expected) != FALSE;

    // Made only after status 200, so a refused request creates no file. Leaving the block by a
    // return or an exception runs the destructor, which removes an uncommitted file.
    PartFile part(plat::NativePath(path));
    if (!part.ok()) return FALSE;
    char block[kBlock];
    unsigned long long total = 0;
    for (;;) {
      UINT n = file->Read(block, kBlock);
      if (n == 0) break;
      if (!part.Write(block, n)) return FALSE;
      total += n;
    }
    // A connection that ends early reads like a normal end: the length tells them apart.
    if (haveLength && total != expected) return FALSE;
    return part.Commit() ? TRUE : FALSE;
  } catch (CInternetException* e) {
    // MFC exceptions are thrown by pointer and are released with Delete.
    e->Delete();
    return FALSE;
  }
}
