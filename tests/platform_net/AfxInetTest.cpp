// The class-library internet classes, used the way the service client's POST and the
// client's downloads use them, against servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/net/AfxInet.h"
#include "platform/win/Clock.h"
#include "testkit/http/HttpTestServer.h"

namespace {

using testkit::HttpTestServer;
using testkit::RawTcpServer;

// The defaults read as a failure: ok turns true only after the last read, so an exception midway
// leaves it false even when status and part of body are already filled in.
struct PostResult {
  bool ok = false;
  DWORD error = 0;
  DWORD status = 0;
  std::string body;
};

// One POST as the JSON transport makes it; errors arrive as CInternetException.
PostResult Post(INTERNET_PORT port, const std::string& body, DWORD timeoutMs = 5000) {
  PostResult result;
  CInternetSession session(L"GIX_CTRL", 1, PRE_CONFIG_INTERNET_ACCESS, nullptr, nullptr, 0);
  session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, timeoutMs);
  session.SetOption(INTERNET_OPTION_DATA_SEND_TIMEOUT, timeoutMs);
  session.SetOption(INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, timeoutMs);
  session.SetOption(INTERNET_OPTION_CONNECT_RETRIES, 1);
  // Both pointers live outside the try block so the deletes after the catch reach whatever was
  // made before a throw. One that was never made is still null, and deleting null does nothing.
  CHttpConnection* connection = nullptr;
  CHttpFile* file = nullptr;
  try {
    connection = session.GetHttpConnection(L"127.0.0.1", port, nullptr, nullptr);
    file = connection->OpenRequest(HTTP_VERB_POST, L"/ZolviDataServer_NEW/PCPedUploadFlowsService", nullptr, 1, nullptr,
                                   nullptr, INTERNET_FLAG_EXISTING_CONNECT);
    EXPECT_NE(file, nullptr);
    CString headers = L"Content-Type: application/x-www-form-urlencoded;charset=utf-8";
    file->SendRequest(headers, const_cast<char*>(body.data()), static_cast<DWORD>(body.size()));
    file->QueryInfoStatusCode(result.status);
    // The loop takes at most 1023 bytes at a time and stops when Read returns 0. A failure during
    // the body arrives as an exception, so it is not taken for the end.
    char chunk[1024];
    while (UINT n = file->Read(chunk, 1023)) result.body.append(chunk, n);
    result.ok = true;
  } catch (CInternetException* e) {
    // The code is copied out first, because Delete ends the life of the exception object.
    result.error = e->m_dwError;
    e->Delete();
  }
  // The request goes before the connection it was opened on, and both go before the session, which
  // is destroyed on return.
  delete file;
  delete connection;
  return result;
}

TEST(AfxInet, PostReadsTheWholeAnswerInPieces) {
  HttpTestServer http;
  std::string seenBody;
  std::string seenType;
  http.server().Post("/ZolviDataServer_NEW/PCPedUploadFlowsService", [&](const httplib::Request& req, httplib::Response& res) {
    seenBody = req.body;
    seenType = req.get_header_value("Content-Type");
    // The answer is 1024 bytes, one more than Post asks for in a single read, so the final 'b' can
    // only come from a further read.
    res.set_content(std::string(1023, 'a') + "b", "text/plain");
  });
  http.Start();
  std::string body = "commond=BindQuery&ReqMessageBody={\"a\":1}\n";
  PostResult r = Post(static_cast<INTERNET_PORT>(http.port()), body);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.body, std::string(1023, 'a') + "b");
  EXPECT_EQ(seenBody, body);
  EXPECT_EQ(seenType, "application/x-www-form-urlencoded;charset=utf-8");
}

TEST(AfxInet, LongFormBodyArrivesWhole) {
  HttpTestServer http;
  std::string seen;
  // By default cpp-httplib caps url-encoded form bodies at 8192 bytes. This one carries 200,000
  // filler characters, so the route goes through PostWholeBody, whose handler gets the body as a
  // separate argument.
  http.PostWholeBody("/ZolviDataServer_NEW/PCPedUploadFlowsService",
                     [&](const httplib::Request&, const std::string& body, httplib::Response& res) {
                       seen = body;
                       res.set_content("{}", "text/plain");
                     });
  http.Start();
  std::string body = "commond=pcUploadData&ReqMessageBody={\"listday\":\"" + std::string(200000, 'd') + "\"}\n";
  PostResult r = Post(static_cast<INTERNET_PORT>(http.port()), body);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.status, 200u);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of 200 KB.
  EXPECT_TRUE(seen == body);
}

TEST(AfxInet, TransportFailuresThrowTheInternetError) {
  // The scale is program-wide, and the 300 ms time-out below has to mean real milliseconds.
  plat::SetTimeScale(1.0);
  PostResult refused = Post(static_cast<INTERNET_PORT>(testkit::UnusedPort()), "x=1");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));

  // The connection is accepted and the request read, but no answer follows, so the receive
  // time-out of 300 ms passes long before the server's 60 s wait ends.
  RawTcpServer silent([](int fd, RawTcpServer& self) {
    RawTcpServer::ReadHead(fd);
    self.WaitMs(60000);
  });
  PostResult timedOut = Post(static_cast<INTERNET_PORT>(silent.port()), "x=1", 300);
  EXPECT_FALSE(timedOut.ok);
  EXPECT_EQ(timedOut.error, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));

  // The head promises 50 bytes and only 14 follow before the script ends. Status 200 has already
  // arrived by then, so the error has to come out of the body read, and ok stays false.
  RawTcpServer cut([](int fd, RawTcpServer&) {
    RawTcpServer::ReadHead(fd);
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"resultCode\":");
  });
  PostResult partial = Post(static_cast<INTERNET_PORT>(cut.port()), "x=1");
  EXPECT_FALSE(partial.ok);
  EXPECT_EQ(partial.error, static_cast<DWORD>(ERROR_INTERNET_CONNECTION_RESET));
}

TEST(AfxInet, ExceptionTextNamesTheError) {
  CInternetException e(ERROR_INTERNET_TIMEOUT);
  // Twelve elements hold eleven characters and the terminator, which is exactly "The operati".
  wchar_t text[12];
  ASSERT_TRUE(e.GetErrorMessage(text, 12));
  EXPECT_EQ(std::wstring(text), L"The operati");  // cut to the buffer, terminated
}

TEST(AfxInet, DownloadQueriesContentLength) {
  HttpTestServer http;
  http.server().Get("/zolvidatasync/trelmUpdatePackage.zip", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(30000, 'z'), "application/zip");
  });
  http.Start();
  CInternetSession session(nullptr, 1, PRE_CONFIG_INTERNET_ACCESS);
  DWORD service = 0;
  CString server, object;
  INTERNET_PORT port = 0;
  // The pieces split off here feed the calls below: server and port make the connection, object
  // the request. A failed split therefore ends the test at once.
  ASSERT_TRUE(AfxParseURL(CString((http.BaseUrl() + "/zolvidatasync/trelmUpdatePackage.zip").c_str()).GetString(),
                          service, server, object, port));
  // The caller owns both returned objects. Declared after the session and in this order, they are
  // destroyed file first, then connection, then session.
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection(server, port));
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(HTTP_VERB_GET, object));
  ASSERT_TRUE(file->SendRequest());
  DWORD status = 0, length = 0;
  ASSERT_TRUE(file->QueryInfoStatusCode(status));
  EXPECT_EQ(status, 200u);
  // The type of the second argument picks the overload: a DWORD receives the header as a number,
  // the CString further down receives it as text.
  ASSERT_TRUE(file->QueryInfo(HTTP_QUERY_CONTENT_LENGTH, length));
  EXPECT_EQ(length, 30000u);
  CString type;
  ASSERT_TRUE(file->QueryInfo(HTTP_QUERY_CONTENT_TYPE, type));
  EXPECT_TRUE(type == L"application/zip");
  std::size_t total = 0;
  // At 10240 bytes a read, the 30000 bytes need at least three passes, and total adds up what each
  // pass really returned.
  char block[10240];
  while (UINT n = file->Read(block, sizeof block)) total += n;
  EXPECT_EQ(total, 30000u);
}

TEST(AfxParseURL, SplitsServerObjectAndPort) {
  struct Case {
    const wchar_t* url;
    BOOL ok;
    DWORD service;
    const wchar_t* server;
    const wchar_t* object;
    INTERNET_PORT port;
  } cases[] = {
      {L"http://files.example/zolvidatasync/trelmUpdatePackage.zip", TRUE, AFX_INET_SERVICE_HTTP, L"files.example",
       L"/zolvidatasync/trelmUpdatePackage.zip", 80},
      {L"http://127.0.0.1:8080/a?b=1&c=2", TRUE, AFX_INET_SERVICE_HTTP, L"127.0.0.1", L"/a?b=1&c=2", 8080},
      {L"https://portal.example", TRUE, AFX_INET_SERVICE_HTTPS, L"portal.example", L"/", 443},
      {L"trelmUpdatePackage.zip", FALSE, AFX_INET_SERVICE_UNK, L"", L"", 0},
      {L"file:///etc/passwd", FALSE, AFX_INET_SERVICE_UNK, L"", L"", 0},
  };
  for (const Case& c : cases) {
    DWORD service = 0;
    CString server, object;
    INTERNET_PORT port = 0;
    EXPECT_EQ(AfxParseURL(c.url, service, server, object, port), c.ok);
    EXPECT_EQ(service, c.service);
    // For a refused URL only the result and the service are checked; server, object and port are
    // left out of the comparison.
    if (!c.ok) continue;
    EXPECT_TRUE(server == c.server);
    EXPECT_TRUE(object == c.object);
    EXPECT_EQ(port, c.port);
  }
}

}  // namespace
