#include "SimpleLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"
#include "platform/win/Lock.h"
#include "platform/win/Time.h"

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

}  // namespace

inline namespace LIBRARY_LOG_VARIANT {

CSimpleLog::CSimpleLog() { InitPath(); }

CSimpleLog& CSimpleLog::Instance() {
  // Never destroyed: the client does not join every worker thread, and one that logs
  // while the process exits must not find the writer gone.
  static CSimpleLog* const writer = new CSimpleLog;
  return *writer;
}

void CSimpleLog::InitPath() {
  m_count = 0;
  m_path = plat::AppDataFolder() + "/Trelm_New/trelm.NewLog.0";
}

std::string CSimpleLog::FormatStamp(const SYSTEMTIME& local) {
  char stamp[48];  // room for any field values, not only sane ones
  std::snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d:%02d:%02d    ", local.wYear, local.wMonth, local.wDay,
                local.wHour, local.wMinute, local.wSecond);
  return stamp;
}

bool CSimpleLog::Write(const char* text) {
  if (text == nullptr) return false;
  const std::size_t length = std::strlen(text);
  if (length == 0) return true;

  std::lock_guard<plat::Lock> guard(m_lock);
  if (m_count > kCountLimit) InitPath();

  const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    DebugOutput("打开日志文件失败");
    return false;
  }
  std::string line;
  line.reserve(length + 32);
  if (kStamped) {
    SYSTEMTIME local;
    GetLocalTime(&local);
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
  bool converted = false;
  const std::string gbk = plat::WideToGbk(text, &converted);
  if (!converted || gbk.empty()) return nullptr;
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

bool CSimpleLog::WriteUtf8(const char* text) {
  if (text == nullptr) return false;
  bool converted = false;
  const std::string gbk = plat::Utf8ToGbk(text, &converted);
  return Write(converted ? gbk.c_str() : text);
}

bool CSimpleLog::WriteUtf8v(const char* format, va_list args) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  return WriteUtf8(line);
}

}  // namespace LIBRARY_LOG_VARIANT
