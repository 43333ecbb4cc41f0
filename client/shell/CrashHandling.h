#pragma once
// The client's crash handling: a crash of the client writes a report in the log folder
// and starts the client again in a report mode that posts the report to the service's
// abnormal-report page and tells the user the program will close.
#include <string>

// Installs the handler for this process; the report goes to the log folder.
void InstallCrashHandler();
// True when this process was started by the handler to report a crash; the report's
// text is kept for RunCrashReport.
bool TakeCrashReport();
// Report mode: logs the report's lines, posts it and shows notice 403 until closed.
void RunCrashReport();

// The texts a report carries, as the log and the posted report give them.
struct CrashTexts {
  std::string errorCode;  // "ErrorCode = %08X   "
  std::string address;    // "Address = %08X   "
  std::string flags;      // "Flags = %08X    "
  std::string function, file, line, module;  // of the first frame; "N/A" when unknown
};
CrashTexts ReadCrashReport(const std::string& report);
