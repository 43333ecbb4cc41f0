// Where the package is fetched from, and the fetch itself against servers on 127.0.0.1.
#include <gtest/gtest.h>

#include "PackageDownload.h"
#include "platform/win/Windows.h"
#include "UpdaterFixtures.h"
#include "testkit/http/HttpTestServer.h"

using namespace updater_test;


// Checks the two halves of fetching a package: cutting the directory out of the address in the
// UpdateUrl file, and downloading an address into a file. The first needs only a folder on disk.
// The second talks to an HTTP server for ordinary replies and to a raw socket server where the
// reply itself must be malformed or bare.
TEST(UpdateUrl, TheDirectoryOfTheLastLineIsKept) {
  TempFolder tmp;
  struct Case {
    const char* content;
    bool ok;
    const char* directory;
  } cases[] = {
      {"http://h/a/old.zip\nhttp://h:81/b/c/setup.exe?x=1/2", true, "http://h:81/b/c/setup.exe?x=1/"},
      {"http://h/one/trelm.exe", true, "http://h/one/"},
      {"http://h/two/\n", true, "http://h/two/"},
      {"no slash at all", true, ""},
      {"", true, ""},
  };
  // Only the last line counts, and it is cut after its last slash even inside a query: "x=1/2"
  // keeps "x=1/". A closing newline does not start another line. Without a slash the result is
  // true with an empty directory, so true alone does not promise an address.
  for (const auto& c : cases) {
    WriteFile(tmp / "UpdateUrl", c.content);
    char buffer[kUrlDirBytes];
    EXPECT_EQ(ReadUpdateUrlBase(buffer, W(tmp.path())), c.ok) << c.content;
    EXPECT_STREQ(buffer, c.directory) << c.content;
  }
  // A directory that does not fit the buffer is refused rather than cut.
  WriteFile(tmp / "UpdateUrl", "http://h/" + std::string(300, 'd') + "/x.zip");
  char buffer[kUrlDirBytes];
  EXPECT_FALSE(ReadUpdateUrlBase(buffer, W(tmp.path())));
  EXPECT_STREQ(buffer, "");
  TempFolder empty;
  // A missing file is a failure, whereas the empty file above was accepted.
  EXPECT_FALSE(ReadUpdateUrlBase(buffer, W(empty.path())));
}

TEST(PackageDownload, BodyIsStoredWhenWhole) {
  TempFolder tmp;
  UseHome(tmp.path());
  std::string body(100000, '\0');
  // Multiplying by 7 runs through all 256 byte values, zeros and line ends included, so any
  // handling of the body as text would show.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  testkit::HttpTestServer http;
  http.server().Get("/pkg/trelmUpdatePackage.zip", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(body, "application/zip");
  });
  http.Start();
  std::string target = tmp / "p.zip";
  EXPECT_EQ(DownloadPackageFile(W(http.BaseUrl() + "/pkg/trelmUpdatePackage.zip"), W(target)), 1);
  EXPECT_EQ(ReadFile(target), body);
  // Another status, or nobody listening, is no download.
  EXPECT_EQ(DownloadPackageFile(W(http.BaseUrl() + "/missing.zip"), W(tmp / "q.zip")), 0);
  EXPECT_EQ(DownloadPackageFile(W("http://127.0.0.1:" + std::to_string(testkit::UnusedPort()) + "/x.zip"),
                                W(tmp / "r.zip")),
            0);
}

TEST(PackageDownload, ContentLengthDecidesWhetherTheBodyIsWhole) {
  TempFolder tmp;
  UseHome(tmp.path());
  struct Case {
    const char* what;
    std::string reply;
    int result;
    size_t stored;  // a short body's part stays behind
  } cases[] = {
      {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + std::string(1000, 'a'), 0,
       1000},
      {"no length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(3000, 'b'), 1, 3000},
  };
  for (const auto& c : cases) {
    testkit::RawTcpServer raw([&](int fd, testkit::RawTcpServer&) {
      // The request is read first, since closing a socket with unread data can reset the
      // connection and lose the reply.
      testkit::RawTcpServer::ReadHead(fd);
      testkit::RawTcpServer::SendAll(fd, c.reply);
    });
    std::string target = tmp / "p.zip";
    EXPECT_EQ(DownloadPackageFile(W("http://127.0.0.1:" + std::to_string(raw.port()) + "/d/trelmUpdatePackage.zip"),
                                  W(target)),
              c.result)
        << c.what;
    // The file alone does not prove success: the short body fails yet leaves its 1000 bytes. The
    // next case reuses the path and must give 3000, not 4000, so old content is replaced.
    EXPECT_EQ(ReadFile(target).size(), c.stored) << c.what;
  }
}
