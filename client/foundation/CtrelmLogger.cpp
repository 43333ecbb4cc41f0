/*
 * Gives the process its one rolling logger, sets up its files and writes the start-up lines.
 * Instance makes the logger on first use, so lines can be logged before ConfigureClientLog has
 * run.
 */
#include "CtrelmLogger.h"

#include <ctime>
#include <string>

#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"
#include "platform/win/Time.h"

CtrelmLogger* CtrelmLogger::Instance() {
  // The object is never deleted, so code that runs in static destructors can still log.
  static CtrelmLogger* instance = new CtrelmLogger;
  return instance;
}

bool LogProgramClockStart() {
  CtrelmLogger::Instance()->Log(RLOG::Info, "Program clock initialized, start tick=%I64d",
                                static_cast<long long>(GetTickCount64()));
  return true;
}

void LogStartShown() {
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  // Seconds and nanoseconds become whole milliseconds: 2 s and 345678901 ns give 2345.
  CtrelmLogger::Instance()->Log(RLOG::Info, "%s%lld", kStartShownLine,
                                static_cast<long long>(used.tv_sec) * 1000 + used.tv_nsec / 1000000);
}

void CtrelmLogger::Write(const char* text, int level) { RLOG::RollingFileLogger::Write(text, level); }

bool ConfigureClientLog() {
  std::string folder = plat::AppDataFolder();
  if (folder.empty()) return false;
  folder += "/Trelm_New";
  if (!plat::MakeFolders(folder)) return false;
  // The logger takes a narrow path in the ANSI code page.
  std::string base = plat::Utf8ToGbk(folder + "/trelm.NewLog");
  // The logger is touched only once the folder exists, so a false result changes none of its
  // settings.
  CtrelmLogger* logger = CtrelmLogger::Instance();
  logger->Configure(base.c_str(), kClientLogFileCount, kClientLogSizeLimit);
  logger->m_threshold = RLOG::Info;
  return true;
}
