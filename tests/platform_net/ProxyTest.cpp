// The pre-configured proxy: the registry store's "ProxyType"/"ProxyHost"/"ProxyPort".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/net/WinInet.h"
#include "platform/reg/Registry.h"
#include "testkit/http/HttpTestServer.h"

namespace {

using testkit::HttpTestServer;
using testkit::RawTcpServer;

// The registry store of this test program lives in a folder of its own.
const bool kIsolated = [] {
  // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
  // literal. It returns that same array, which stays alive for the setenv calls, and setenv copies
  // the value.
  char pattern[] = "/tmp/trelm-net-XXXXXX";
  const char* dir = mkdtemp(pattern);
  setenv("XDG_CONFIG_HOME", dir, 1);
  setenv("XDG_DATA_HOME", dir, 1);
  setenv("HOME", dir, 1);
  return true;
}();

constexpr const wchar_t* kSettingsKey = L"Software\\ZOLVI-SYSTEMS\\trelm\\";

// Writes all three values on every call. A null host or port deletes its value, so nothing from an
// earlier call in the same test is left behind.
void SetProxy(DWORD type, const wchar_t* host, const wchar_t* port) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"ProxyType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
  if (host)
    RegSetValueExW(key, L"ProxyHost", 0, REG_SZ, reinterpret_cast<const BYTE*>(host),
                   static_cast<DWORD>((std::wcslen(host) + 1) * sizeof(wchar_t)));
  else
    RegDeleteValueW(key, L"ProxyHost");
  if (port)
    RegSetValueExW(key, L"ProxyPort", 0, REG_SZ, reinterpret_cast<const BYTE*>(port),
                   static_cast<DWORD>((std::wcslen(port) + 1) * sizeof(wchar_t)));
  else
    RegDeleteValueW(key, L"ProxyPort");
  RegCloseKey(key);
}

// GET http://127.0.0.1:<port>/page through a pre-configured session; the body or the error.
std::string Fetch(int port, DWORD& error) {
  error = 0;
  HINTERNET s = InternetOpenA("agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/page";
  HINTERNET page = InternetOpenUrlA(s, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
  std::string body;
  if (!page) {
    // The error is taken before the session handle is closed, since a later call may overwrite it.
    error = GetLastError();
  } else {
    char buf[256];
    // A successful read of 0 bytes marks the end of the body.
    DWORD got = 0;
    while (InternetReadFile(page, buf, sizeof buf, &got) && got > 0) body.append(buf, got);
    InternetCloseHandle(page);
  }
  InternetCloseHandle(s);
  return body;
}

// Two servers tell the routes apart: http_ answers "direct" and proxy_ answers "via proxy", so the
// body Fetch returns shows which way the request went.
class Proxy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kIsolated);
    http_.server().Get("/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("direct", "text/plain"); });
    http_.Start();
  }
  // The settings are the program's: the next test, of any suite, connects directly.
  void TearDown() override {
    HKEY key = nullptr;
    // If the key cannot be opened there is nothing to remove, and the test is not failed for it.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    for (const wchar_t* name : {L"ProxyType", L"ProxyHost", L"ProxyPort"}) RegDeleteValueW(key, name);
    RegCloseKey(key);
  }
  HttpTestServer http_;
  RawTcpServer proxy_{[](int fd, RawTcpServer& self) {
    self.RecordRequest(RawTcpServer::ReadHead(fd));
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\nvia proxy");
  }};
};

TEST_F(Proxy, TypeOneSendsTheRequestThroughTheProxy) {
  SetProxy(1, L"127.0.0.1", std::to_wstring(proxy_.port()).c_str());
  DWORD error = 0;
  EXPECT_EQ(Fetch(http_.port(), error), "via proxy") << error;
  ASSERT_EQ(proxy_.Requests().size(), 1u);
  // A proxy is sent the full URL in the request line, where a server would get just "/page". The
  // rfind with start 0 asks whether the recorded head begins with this line.
  std::string line = "GET http://127.0.0.1:" + std::to_string(http_.port()) + "/page HTTP/1.1\r\n";
  EXPECT_EQ(proxy_.Requests()[0].rfind(line, 0), 0u) << proxy_.Requests()[0];
}

TEST_F(Proxy, OtherSettingsConnectDirectly) {
  struct Case {
    DWORD type;
    const wchar_t* host;
    const wchar_t* port;
  } cases[] = {
      {0, L"127.0.0.1", L"1"},             // proxy switched off
      {1, nullptr, L"3128"},               // no host
      {1, L"127.0.0.1/evil", L"3128"},     // not a host name
      {1, L"127.0.0.1", L"abc"},           // no port number
  };
  // One server serves all the cases, and SetProxy rewrites every value, so each case stands alone.
  // A case that tried its proxy settings would not come back with "direct".
  for (const Case& c : cases) {
    SetProxy(c.type, c.host, c.port);
    DWORD error = 0;
    EXPECT_EQ(Fetch(http_.port(), error), "direct") << error;
  }
  EXPECT_TRUE(proxy_.Requests().empty());
}

TEST_F(Proxy, UnreachableProxyIsAFailureNotADirectAnswer) {
  // The target server is up and would answer "direct", so a silent fallback past the dead proxy
  // would show up in the body.
  SetProxy(1, L"127.0.0.1", std::to_wstring(testkit::UnusedPort()).c_str());
  DWORD error = 0;
  EXPECT_EQ(Fetch(http_.port(), error), "");
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
}

}  // namespace
