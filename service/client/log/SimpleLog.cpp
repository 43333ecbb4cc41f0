#include "SimpleLog.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

// Byte count above which the path is rebuilt. The file itself is never cut here; the
// client's rolling log keeps it bounded.
constexpr std::int64_t kCountLimit = 4194303;
// What each line adds to the count besides its text.
constexpr std::int64_t kLineOverhead = 20;

#ifdef LIBRARY_LOG_WITHOUT_STAMP
constexpr bool kStamped = false;
#else
constexpr bool kStamped = true;
#endif

// The user's application-data folder (XDG data home); empty when there is none.
std::string AppDataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share";
  return {};
}

// The debugger output of this platform.
void DebugOutput(const char* message) { std::fprintf(stderr, "%s\n", message); }

// The file is shared with writers that open it in text mode, where every line feed
// reaches the file as CR LF; this writer keeps to that.
void AppendTextMode(std::string& line, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') line.push_back('\r');
    line.push_back(text[i]);
  }
}

bool WriteWhole(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WideToGbk(const wchar_t* text, std::size_t length, std::string& out) {
  iconv_t cd = iconv_open("GBK", "WCHAR_T");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(length * 2, '\0');  // a GBK character takes at most two bytes
  char* in = const_cast<char*>(reinterpret_cast<const char*>(text));
  std::size_t inLeft = length * sizeof(wchar_t);
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return ok;
}

}  // namespace

inline namespace LIBRARY_LOG_VARIANT {

CSimpleLog::CSimpleLog() { InitPath(); }

CSimpleLog& CSimpleLog::Instance() {
  static CSimpleLog writer;
  return writer;
}

void CSimpleLog::InitPath() {
  m_count = 0;
  const std::string folder = AppDataFolder();
  m_path = folder.empty() ? std::string() : folder + "/Trelm_New/trelm.NewLog.0";
}

std::string CSimpleLog::FormatStamp(const std::tm& local) {
  char stamp[64];  // 23 bytes for any four-digit year; room for damaged times
  std::snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d:%02d:%02d    ", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return stamp;
}

bool CSimpleLog::Write(const char* text) {
  if (text == nullptr) return false;
  const std::size_t length = std::strlen(text);
  if (length == 0) return true;

  std::lock_guard<std::mutex> guard(m_lock);
  if (m_count > kCountLimit) InitPath();

  const int fd = m_path.empty() ? -1 : ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    DebugOutput("打开日志文件失败");
    return false;
  }
  std::string line;
  line.reserve(length + 32);
  if (kStamped) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    line = FormatStamp(local);
  }
  AppendTextMode(line, text, length);
  if (kStamped) AppendTextMode(line, "\n", 1);
  const bool written = WriteWhole(fd, line);
  ::close(fd);
  m_count += static_cast<std::int64_t>(length) + kLineOverhead;
  return written;
}

char* CSimpleLog::ToAnsi(const wchar_t* text) {
  if (text == nullptr || text[0] == L'\0') return nullptr;
  std::string gbk;
  if (!WideToGbk(text, std::wcslen(text), gbk) || gbk.empty()) return nullptr;
  char* copy = new (std::nothrow) char[gbk.size() + 1];
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, gbk.c_str(), gbk.size() + 1);
  return copy;
}

bool CSimpleLog::WriteW(const wchar_t* text) {
  char* ansi = ToAnsi(text);
  if (ansi == nullptr) return false;
  const bool written = Write(ansi);
  delete[] ansi;
  return written;
}

}  // namespace LIBRARY_LOG_VARIANT
