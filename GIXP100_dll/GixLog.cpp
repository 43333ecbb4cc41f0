/*
 * Forwards plain and printf-style lines to the one shared LibraryLog instance.
 */
#include "GixLog.h"

#include <cstdarg>

#include "SimpleLog.h"

void GixLog(const char* utf8) { LibraryLog::Instance().WriteUtf8(utf8); }

void GixLogf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LibraryLog::Instance().WriteUtf8v(format, args);
  va_end(args);
}
