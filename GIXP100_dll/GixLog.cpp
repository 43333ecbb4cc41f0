#include "GixLog.h"

#include <cstdarg>
#include <cstdio>

#include "SimpleLog.h"
#include "platform/win/CodePage.h"

void GixLog(const char* utf8) {
  if (!utf8) return;
  bool ok = false;
  std::string gbk = plat::Utf8ToGbk(utf8, &ok);
  LibraryLog::Instance().Write(ok ? gbk.c_str() : utf8);
}

void GixLogf(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  GixLog(line);
}
