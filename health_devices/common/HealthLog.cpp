#include "HealthLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "SimpleLog.h"
#include "platform/win/CodePage.h"

void HealthLog(const char* utf8) {
  if (!utf8) return;
  bool ok = false;
  const std::string gbk = plat::Utf8ToGbk(utf8, &ok);
  LibraryLogWriter::Instance().Write(ok ? gbk.c_str() : utf8);
}

void HealthLogf(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  HealthLog(line);
}

void HealthLogBytes(const unsigned char* bytes, int count) {
  std::string text;
  char one[8];
  for (int i = 0; i < count; ++i) {
    std::snprintf(one, sizeof one, " %X", bytes[i]);
    text += one;
  }
  HealthLog(text.c_str());
}
