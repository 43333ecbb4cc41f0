#include "CtrelmLogger.h"

#include <string>

#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"
#include "platform/win/Time.h"

CtrelmLogger* CtrelmLogger::Instance() {
  static CtrelmLogger* instance = new CtrelmLogger;
  return instance;
}

bool LogProgramClockStart() {
  CtrelmLogger::Instance()->Log(RLOG::Info, "Program clock initialized, start tick=%I64d",
                                static_cast<long long>(GetTickCount64()));
  return true;
}

void CtrelmLogger::Write(const char* text, int level) { RLOG::RollingFileLogger::Write(text, level); }

bool ConfigureClientLog() {
  std::string folder = plat::AppDataFolder();
  if (folder.empty()) return false;
  folder += "/Trelm_New";
  if (!plat::MakeFolders(folder)) return false;
  // The logger takes a narrow path in the ANSI code page.
  std::string base = plat::Utf8ToGbk(folder + "/trelm.NewLog");
  CtrelmLogger* logger = CtrelmLogger::Instance();
  logger->Configure(base.c_str(), kClientLogFileCount, kClientLogSizeLimit);
  logger->m_threshold = RLOG::Info;
  return true;
}
