// The client's two GET requests to the portal's PHP interface: the user's bound devices
// and the start page's advert list; the worker that fetches the bound devices for the
// settings button, and the hand-over of what workers fetched to the UI thread.
// Shared: the bound-device list is built on the worker and handed to the UI thread by
// WM_HANDOVER while the settings button waits for it; a list that comes after the wait
// gave up is dropped, so m_vecBindInfo changes only on the UI thread and never under a
// reader.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "Base64.h"
#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "PortalSettings.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"
#include "XmlDocument.h"
#include "platform/net/AfxInet.h"
#include "platform/win/CodePage.h"

namespace {

constexpr DWORD kConnectTimeoutMs = 2000;
constexpr DWORD kConnectRetries = 3;
constexpr UINT kPiece = 1023;
constexpr int kChinaOffsetSeconds = 28800;

// A text placed into a URL path segment: unreserved characters stay, the rest is escaped.
std::string PathEscape(const char* text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char* p = text; p && *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string PortalBase() {
  std::string base = "http://" + zolvi::PortalHost();
  if (zolvi::PortalPort() != 80) base += ':' + std::to_string(zolvi::PortalPort());
  return base;
}

// The body of a GET, or false with the step logged.
bool PortalGet(const std::string& url, std::string& body) {
  DWORD service = 0;
  CString server, object;
  INTERNET_PORT port = 0;
  if (!AfxParseURL(CString(plat::GbkToWide(url).c_str()), service, server, object, port)) {
    Log().Log(3, "SendRequest() Failed!");
    return false;
  }
  CInternetSession session;
  std::unique_ptr<CHttpConnection> connection;
  std::unique_ptr<CHttpFile> file;
  try {
    session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, kConnectTimeoutMs);
    session.SetOption(INTERNET_OPTION_CONNECT_RETRIES, kConnectRetries);
    connection.reset(session.GetHttpConnection(server, port));
    file.reset(connection ? connection->OpenRequest(HTTP_VERB_GET, object, nullptr, 1, nullptr, nullptr,
                                                    INTERNET_FLAG_EXISTING_CONNECT)
                          : nullptr);
    if (!file || !file->SendRequest()) {
      Log().Log(3, "SendRequest() Failed!");
      return false;
    }
    DWORD status = 0;
    if (!file->QueryInfoStatusCode(status) || status != 200) {
      Log().Log(3, "dwStateCode != HTTP_STATUS_OK");
      return false;
    }
    char piece[kPiece + 1];
    for (UINT n; (n = file->Read(piece, kPiece)) > 0;) {
      piece[n] = '\0';
      body += piece;  // up to a zero byte, as text
    }
    file->Close();
    connection->Close();
    session.Close();
    return true;
  } catch (CInternetException* e) {
    e->Delete();
    Log().Log(3, "Caught exception,return FALSE");
    return false;
  }
}

// The text of a child of the element the document stands in; false when it is absent.
bool ChildText(XmlDocument& doc, const wchar_t* tag, std::string& text) {
  doc.ResetChildPos();
  if (!doc.FindChildElem(tag)) return false;
  text = plat::WideToGbk(doc.GetChildData());
  return true;
}

void CopyText(char* field, std::size_t size, const std::string& text) { CopyAdvertField(field, size, text); }

}  // namespace

bool CTrelm_NewDlg::DealAllBindInfo(const std::string& reply, const int* userId, const MachineInfo& machine,
                                    std::vector<MachineBindInfo>& devices) {
  devices.clear();
  XmlDocument doc;
  doc.SetDocString(plat::GbkToWide(reply));
  std::string connected(machine.serialNumber, strnlen(machine.serialNumber, sizeof machine.serialNumber));
  if (const std::size_t at = connected.find('@'); at != std::string::npos) connected.erase(0, at + 1);

  if (doc.FindElem()) {
    while (doc.FindChildElem(L"devicelist")) {
      MachineBindInfo entry;
      doc.IntoElem();
      std::string text;
      if (ChildText(doc, L"deviceserial", text)) {
        CopyText(entry.deviceserial, sizeof entry.deviceserial, text);
        entry.isCurrentDevice = text == connected;
      }
      if (ChildText(doc, L"devicename", text)) CopyText(entry.devicename, sizeof entry.devicename, text);
      if (ChildText(doc, L"bindtime", text)) CopyText(entry.bindtime, sizeof entry.bindtime, text);
      entry.usernum = ChildText(doc, L"usernum", text) ? std::atoi(text.c_str()) : 1;
      entry.membernum = ChildText(doc, L"membernum", text) ? std::atoi(text.c_str()) : 0;
      if (ChildText(doc, L"bindtime2", text)) {
        // Bounded before the zone is added; a stamp beyond any calendar gives no date.
        const long long seconds = std::strtoll(text.c_str(), nullptr, 10);
        std::tm calendar{};
        if (seconds <= std::numeric_limits<std::time_t>::max() - kChinaOffsetSeconds) {
          const std::time_t when = static_cast<std::time_t>(seconds) + kChinaOffsetSeconds;
          if (gmtime_r(&when, &calendar))
            std::strftime(entry.bindtime2, sizeof entry.bindtime2, "%Y/%m/%d %H:%M", &calendar);
        }
      }
      if (ChildText(doc, L"pcname", text)) CopyText(entry.pcname, sizeof entry.pcname, text);
      doc.OutOfElem();
      entry.userid = userId ? *userId : 0;
      devices.push_back(entry);
    }
  }
  return !devices.empty();
}

bool CTrelm_NewDlg::SendRequest(int type, int* value, std::vector<MachineBindInfo>* devices) {
  std::string url;
  if (type == 1) {
    const int id = value ? *value : 0;
    const std::string decimal = std::to_string(id);
    const std::string head = PortalBase() + "/NewZolvi/App/Api/index.php/PersonalInfoShow/getPcUserDevice/clientvison/" +
                             kClientVersion + "/accesstoken/";
    const std::string tail = "/useridbase/" + Base64Encode(decimal.c_str(), static_cast<int>(decimal.size()));
    url = head + PathEscape(StartRecords().accessToken) + tail;
    Log().Log(3, "获得绑定信息url：%s", (head + "******" + tail).c_str());
  } else if (type == 2) {
    url = PortalBase() + "/NewZolvi/App/Api/index.php/AdvertShow/getAdvertInfo/namepre/PC2_INDEX";
    Log().Log(3, "获得首页广告位信息url：%s", url.c_str());
  }
  std::string body;
  if (url.empty() || !PortalGet(url, body)) return false;
  if (type == 1) {
    Log().Log(3, "绑定信息 from php:\n%s", body.c_str());
    std::vector<MachineBindInfo> own;
    if (!DealAllBindInfo(body, value, StartRecords().machine, devices ? *devices : own)) {
      Log().Log(3, "DealAllBindInfo() Failed!");
      return false;
    }
  } else if (type == 2) {
    Log().Log(3, "首页广告位信息 from php:\n%s", body.c_str());
    if (!ParseCommercialInfoFromPHP(body)) {
      Log().Log(3, "ParseCommercialInfoFromPHP() Failed!");
      return false;
    }
  }
  return true;
}

DWORD ThreadGetAllBindInfo(LPVOID mainWindow) {
  auto& w = *static_cast<CTrelm_NewDlg*>(mainWindow);
  Log().Log(1, "@ThreadGetAllBindInfo() 获取用户的所有绑定关系");
  int userId = w.StartRecords().userId;
  auto devices = std::make_unique<std::vector<MachineBindInfo>>();
  const bool ok = w.SendRequest(1, &userId, devices.get());
  Log().Log(3, ok ? "获取用户【%d】的所有绑定关系Success！！！" : "获取用户【%d】的所有绑定关系Failed！！！", userId);
  if (ok && w.SendMessage(CTrelm_NewDlg::WM_HANDOVER, CTrelm_NewDlg::kHandOverBindInfo,
                          reinterpret_cast<LPARAM>(devices.get())) == 1)
    devices.release();
  return ok ? 0 : static_cast<DWORD>(-1);
}

LRESULT CTrelm_NewDlg::OnHandOver(WPARAM kind, LPARAM data) {
  if (Stopping() || !data) return 0;
  switch (kind) {
    case kHandOverAdverts:
      ApplyAdverts(std::unique_ptr<AdvertSet>(reinterpret_cast<AdvertSet*>(data)));
      return 1;
    case kHandOverBindInfo: {
      if (!m_bWaitingBindInfo) return 0;
      std::unique_ptr<std::vector<MachineBindInfo>> devices(reinterpret_cast<std::vector<MachineBindInfo>*>(data));
      m_vecBindInfo = std::move(*devices);
      return 1;
    }
    default:
      return 0;
  }
}
