/*
 * Builds the form bodies of abnormal reports and posts them to the portal. The two body functions
 * differ in their type number, in how the catch time is given and in the order of the last two
 * fields. PostAbnormalReport converts a finished body and sends it on the calling thread, and
 * SendDataAbnormalReport joins both steps once a network check has passed.
 */
#include "AbnormalReport.h"

#include <memory>

#include "ClientMessages.h"
#include "ClientUtil.h"
#include "PortalSettings.h"
#include "TrelmApp.h"
#include "platform/net/AfxInet.h"

namespace {

std::wstring Format(const wchar_t* format, auto... values) {
  CString text;
  text.Format(format, values...);
  return static_cast<const wchar_t*>(text);
}

}  // namespace

std::wstring DataReportBody(int userId, const wchar_t* userName, const wchar_t* report, const wchar_t* environment,
                            const wchar_t* catchTime) {
  return Format(L"?&userid=%d&username=%s&appname=%s&appversion=%s&abnormal=%s&environment=%s&catchtime=%s&type=%d",
                userId, userName ? userName : L"(null)", kReportAppName, kClientVersionW, report ? report : L"",
                environment ? environment : L"", catchTime ? catchTime : L"", 4);
}

std::wstring CrashReportBody(const wchar_t* report, const wchar_t* environment, unsigned catchTime) {
  return Format(L"?&userid=%d&username=%s&appname=%s&appversion=%s&abnormal=%s&environment=%s&type=%d&catchtime=%d", 0,
                L"(null)", kReportAppName, kClientVersionW, report ? report : L"", environment ? environment : L"", 3,
                static_cast<int>(catchTime));
}

bool PostAbnormalReport(const std::wstring& body) {
  std::string utf8;
  WideToUtf8String(body.c_str(), utf8);
  // A terminating NUL that the conversion counted into the string would otherwise be posted as
  // part of the last value.
  if (!utf8.empty() && utf8.back() == '\0') utf8.pop_back();
  try {
    CInternetSession session(nullptr, 1, INTERNET_OPEN_TYPE_PRECONFIG);
    const std::wstring host = plat::Utf8ToWide(zolvi::PortalHost());
    // The caller owns the connection and the request; the smart pointers delete them on a throw as
    // well.
    std::unique_ptr<CHttpConnection> connection(
        session.GetHttpConnection(host.c_str(), static_cast<INTERNET_PORT>(zolvi::PortalPort())));
    std::wstring path = plat::Utf8ToWide(kAbnormalReportPath);
    std::unique_ptr<CHttpFile> request(connection->OpenRequest(HTTP_VERB_POST, path.c_str(), nullptr, 1,
                                                               nullptr, nullptr, INTERNET_FLAG_EXISTING_CONNECT));
    if (!request) return false;
    request->AddRequestHeaders(L"Content-Type: application/x-www-form-urlencoded");
    const BOOL sent = request->SendRequest(nullptr, 0, utf8.data(), static_cast<DWORD>(utf8.size()));
    request->Close();
    connection->Close();
    session.Close();
    // True means only that the request went out: the HTTP status is not queried.
    return sent != FALSE;
  } catch (CInternetException* e) {
    // MFC throws this exception by pointer, so the handler has to release it through Delete.
    e->Delete();
    return false;
  }
}

void SendDataAbnormalReport(const wchar_t* catchTime, const wchar_t* report) {
  // One positive check is enough to try; the report is dropped when both fail.
  if (!IsInternetReachable() && !HasDefaultRoute()) return;
  std::wstring environment = theApp.m_pszWindowsText ? plat::GbkToWide(theApp.m_pszWindowsText) : L"";
  PostAbnormalReport(DataReportBody(0, nullptr, report, environment.c_str(), catchTime));
}
