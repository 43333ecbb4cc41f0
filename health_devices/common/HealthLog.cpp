/*
 * Passes plain or printf-style text to the one library log writer; a byte dump is joined first and
 * written in one call.
 */
#include "HealthLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "SimpleLog.h"

void HealthLog(const char* utf8) { LibraryLogWriter::Instance().WriteUtf8(utf8); }

void HealthLogf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LibraryLogWriter::Instance().WriteUtf8v(format, args);
  va_end(args);
}

void HealthLogBytes(const unsigned char* bytes, int count) {
  std::string text;
  char one[8];
  for (int i = 0; i < count; ++i) {
    // No zero padding: the bytes 0A 10 come out as " A 10".
    std::snprintf(one, sizeof one, " %X", bytes[i]);
    text += one;
  }
  HealthLog(text.c_str());
}
