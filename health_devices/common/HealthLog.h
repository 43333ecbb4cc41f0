#pragma once

// Text to the library log, UTF-8 here and in the system's ANSI code page in the file. The
// glucose and scale libraries write it as it stands (no time stamp, no line end: callers
// write "\n" where they want one); the blood-pressure library writes whole lines.
void HealthLog(const char* utf8);
// printf-style; cut at 1 KiB.
void HealthLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// " %X" of each of `count` bytes.
void HealthLogBytes(const unsigned char* bytes, int count);
