#pragma once

// The writer variant without time stamp, compiled in its own unit so one test program
// holds both variants, as a process with several modules does.
namespace bare_log_probe {
bool Write(const char* text);
void InitPath();
}  // namespace bare_log_probe
