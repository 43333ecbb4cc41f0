/*
 * Installs the crash handler and, in a process that was handed a crash report, logs it, posts it
 * and shows the user a notice. TakeCrashReport must come before RunCrashReport, which works from
 * the report kept in g_report and returns at once when there is none. ReadCrashReport cuts the
 * plain text into the fields that are logged and joined for posting.
 */
#include "CrashHandling.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "AbnormalReport.h"
#include "CtrelmLogger.h"
#include "TrelmApp.h"
#include "ZolviTip.h"
#include "platform/crash/Crash.h"
#include "platform/win/UiThreadRule.h"

namespace {

// The report given to this process when the crash handler started it.
std::optional<plat::crash::Report> g_report;

std::string ReportFolder() { return plat::AppDataFolder() + "/Trelm_New"; }

// The value after "<key>: " on a report line, up to the next blank.
std::string Field(const std::string& report, const std::string& key) {
  const std::string marker = key + ": ";
  const size_t at = report.find(marker);
  if (at == std::string::npos) return {};
  const size_t from = at + marker.size();
  const size_t end = report.find_first_of(" \t\r\n", from);
  return report.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The number in "SIGSEGV (11)" style fields, or a plain number.
unsigned long long NumberOf(const std::string& report, const std::string& key) {
  const std::string marker = key + ": ";
  const size_t at = report.find(marker);
  if (at == std::string::npos) return 0;
  const size_t open = report.find('(', at);
  const size_t lineEnd = report.find('\n', at);
  // For "signal: SIGSEGV (11)" the number is read after the parenthesis and parsing stops at the
  // closing one. A parenthesis beyond the line's end belongs to another field, so the plain value
  // is taken then.
  const std::string value = open != std::string::npos && open < lineEnd ? report.substr(open + 1) : Field(report, key);
  return std::strtoull(value.c_str(), nullptr, 0);
}

std::string Hex8(const char* format, unsigned long long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

CrashTexts ReadCrashReport(const std::string& report) {
  CrashTexts t;
  // Signal 11 becomes "ErrorCode = 0000000B"; the trailing blanks keep the fields apart when
  // RunCrashReport joins them.
  t.errorCode = Hex8("ErrorCode = %08llX   ", NumberOf(report, "signal"));
  t.address = Hex8("Address = %08llX   ", std::strtoull(Field(report, "address").c_str(), nullptr, 16));
  t.flags = Hex8("Flags = %08llX    ", NumberOf(report, "code"));
  // File and line stay "N/A", since only the module and function are taken from the frame.
  t.function = t.file = t.line = t.module = "N/A";
  // The first frame: "module(function+offset) [address]".
  const size_t list = report.find("backtrace:");
  if (list != std::string::npos) {
    const size_t start = report.find('\n', list);
    if (start != std::string::npos) {
      const size_t end = report.find('\n', start + 1);
      std::string frame = report.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
      const size_t open = frame.find('('), close = frame.find(')');
      // Without a parenthesis the whole frame becomes the module.
      if (!frame.empty()) t.module = frame.substr(0, open);
      if (open != std::string::npos && close != std::string::npos && close > open + 1) {
        std::string function = frame.substr(open + 1, close - open - 1);
        // A frame such as "app(+0x1d)" has an offset but no function name and keeps "N/A";
        // "app(main+0x1d)" gives "main+0x1d".
        if (function[0] != '+') t.function = function;
      }
    }
  }
  return t;
}

void InstallCrashHandler() {
  // A failed installation is only logged; the caller is not told.
  if (!plat::crash::Install({ReportFolder(), {}}))
    CtrelmLogger::Instance()->Log(1, "崩溃处理程序安装失败");
}

bool TakeCrashReport() {
  g_report = plat::crash::TakeInheritedReport(ReportFolder());
  return g_report.has_value();
}

void RunCrashReport() {
  if (!g_report) return;
  auto* log = CtrelmLogger::Instance();
  const CrashTexts t = ReadCrashReport(g_report->text);
  for (const std::string* line : {&t.errorCode, &t.address, &t.flags}) log->Log(1, "%s", line->c_str());
  std::string text = t.errorCode + t.address + t.flags;
  for (const std::string* item : {&t.function, &t.file, &t.line, &t.module}) {
    log->Log(1, "%s", item->c_str());
    text += *item;
  }
  log->Log(1, "崩溃报告文件: %s", plat::Utf8ToGbk(g_report->path).c_str());
  const unsigned seconds = static_cast<unsigned>(std::strtoull(Field(g_report->text, "seconds").c_str(), nullptr, 10));
  const std::wstring environment = theApp.m_pszWindowsText ? plat::GbkToWide(theApp.m_pszWindowsText) : L"";
  // Posted without a connectivity test, by a thread of its own while the notice stands; a
  // failure is only the report's.
  auto body = std::make_unique<std::wstring>(CrashReportBody(plat::Utf8ToWide(text).c_str(), environment.c_str(), seconds));
  HANDLE post = CreateThread(
      nullptr, 0,
      [](LPVOID report) -> DWORD {
        // The thread owns the text from here and frees it when it ends, whether or not the post
        // succeeded.
        const std::unique_ptr<std::wstring> owned(static_cast<std::wstring*>(report));
        PostAbnormalReport(*owned);
        return 0;
      },
      body.get(), 0, nullptr);
  // Ownership passes only if the thread was created; otherwise body still frees the text. Nothing
  // may return or throw between the two, or the text would be freed twice.
  if (post) body.release();
  CString message;
  AfxLoadString(403, message);
  CZolviTip notice(nullptr, message, 0, 0, WS_CHILD | WS_VISIBLE);
  notice.DoModal();
  if (!post) return;
  // The report's program ends with the notice: the report is let go out first.
  const plat::rules::AllowBlocking end(plat::rules::AllowedWait::ProgramEnd);
  // Leaving the process would end the posting thread in mid-request, so the wait has no time
  // limit.
  WaitForSingleObject(post, INFINITE);
  CloseHandle(post);
}
