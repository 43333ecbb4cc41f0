#pragma once
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/win/Lock.h"
#include "platform/win/Time.h"

// The library log writer: appends lines to "trelm.NewLog.0" in the "Trelm_New" folder of
// the user's application-data folder, a file that the client, the service library and
// the device libraries all append to. Each module compiles its own copy of this source
// with its own object and lock; one write(2) per line on an O_APPEND file keeps lines of
// different modules and processes whole.
//
// The scale and glucose-meter libraries build the variant that writes the text alone,
// without time stamp and line end (LIBRARY_LOG_WITHOUT_STAMP). The two variants live in
// distinct namespaces so their symbols can never bind to each other.
#ifdef LIBRARY_LOG_WITHOUT_STAMP
#define LIBRARY_LOG_VARIANT library_log_bare
#else
#define LIBRARY_LOG_VARIANT library_log_stamped
#endif

inline namespace LIBRARY_LOG_VARIANT {

class CSimpleLog {
 public:
  // The module's writer, made on first use (thread-safe).
  static CSimpleLog& Instance();

  // Appends one line. Null text: false. Empty text: true, nothing written. Otherwise
  // false only when the line could not be written (the file does not open, the disk
  // is full); logging never changes an operation's outcome, so callers may ignore it.
  bool Write(const char* text);

  // Writes `text` converted to the system ANSI code page (GBK); false for a null or
  // empty text or one that does not convert.
  bool WriteW(const wchar_t* text);

  // Writes UTF-8 `text` in the system ANSI code page (GBK); a text that does not convert
  // is written as it stands. Null text: false.
  bool WriteUtf8(const char* text);
  // vprintf-style WriteUtf8; the text is cut at 1 KiB.
  bool WriteUtf8v(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

  // A new[]-allocated GBK copy of `text`, terminated, which the caller delete[]s; null
  // for a null or empty text, a failed conversion, or no memory.
  static char* ToAnsi(const wchar_t* text);

  // Rebuilds the path from the application-data folder and restarts the byte count.
  void InitPath();

  // "%d-%02d-%02d %02d:%02d:%02d    " of a local time.
  static std::string FormatStamp(const SYSTEMTIME& local);

  CSimpleLog(const CSimpleLog&) = delete;
  CSimpleLog& operator=(const CSimpleLog&) = delete;

 private:
  CSimpleLog();

  std::string m_path;        // native (UTF-8) file path
  std::int64_t m_count = 0;  // bytes counted since the path was last set
  plat::Lock m_lock;
};

}  // namespace LIBRARY_LOG_VARIANT

// The names the other parts of the system know the writer by.
using LibraryLog = CSimpleLog;
using LibraryLogWriter = CSimpleLog;
