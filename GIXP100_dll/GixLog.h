#pragma once

// One line to the library log. The text is UTF-8 here and lands in the log in the
// system's ANSI code page, like every other narrow text of the system.
void GixLog(const char* utf8);
// printf-style; the line is cut at 1 KiB.
void GixLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));
