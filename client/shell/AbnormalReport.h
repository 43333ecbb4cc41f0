#pragma once
// Reports to the service's abnormal-report page: crash reports, data reports of the
// workers and the user's feedback share one form POST.
#include <string>

#include "platform/win/Windows.h"

struct AbnormalReportInfo {
  int userId = 0;
  CString userName;
  CString appName;
  CString appVersion;
  CString abnormal;
  CString environment;
  CString catchTime;
  int type = 2;  // 2 feedback, 3 crash, 4 data abnormal
};

// The page the reports go to, on the portal host.
inline constexpr const char* kAbnormalReportPath = "/NewZolvi/App/Api/index.php/Abnormal/Abnormal";

// The form bodies, before their conversion to UTF-8. Values go in as they are: the page
// reads them unescaped.
std::wstring DataReportBody(int userId, const wchar_t* userName, const wchar_t* report, const wchar_t* environment,
                            const wchar_t* catchTime);
std::wstring CrashReportBody(const wchar_t* report, const wchar_t* environment, unsigned catchTime);

// Posts a body (UTF-16, sent as UTF-8) to the abnormal-report page; the answer is not
// read. False when the request could not be sent.
bool PostAbnormalReport(const std::wstring& body);

// A type-4 report without a user; sent only when the PC is online (see IsInternetReachable
// and HasDefaultRoute). Runs on the calling thread.
void SendDataAbnormalReport(const wchar_t* catchTime, const wchar_t* report);
