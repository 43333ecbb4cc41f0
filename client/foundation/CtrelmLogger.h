#pragma once
#include "Logger.h"

// The one logger of the client and of the updater.
class CtrelmLogger : public RLOG::RollingFileLogger {
 public:
  // The process-wide instance, made on the first call (during static initialisation,
  // before any other thread exists) and never destroyed.
  static CtrelmLogger* Instance();

  void Write(const char* text, int level) override;
};

// The ring both programs configure: "Trelm_New/trelm.NewLog.0" and ".1" in the user's
// application-data folder, at most 62,914,560 bytes each, threshold Info. The folder is
// made when missing. False (the logger left unconfigured) when there is no such folder.
bool ConfigureClientLog();

// Makes the logger and logs where the program clock started. Both programs call it from a
// static initialiser, before anything is configured, so the line goes to standard output.
bool LogProgramClockStart();

// Logs that the main window shows whole now, with the processor time the process has
// taken so far (its threads', the kernel's on its behalf, from its start): kStartShownLine
// and the milliseconds.
void LogStartShown();
inline constexpr char kStartShownLine[] = "Main window shown, processor time ms: ";

// The logger, as the client's sources write to it: Log().Log(level, format, ...).
inline RLOG::Logger& Log() { return *CtrelmLogger::Instance(); }

constexpr int kClientLogFileCount = 2;
constexpr int kClientLogSizeLimit = 62914560;
