// CClientUtil::DownloadToFile against servers on 127.0.0.1: only a whole body with status
// 200 makes a file; every failure leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ClientUtil.h"
#include "testkit/http/HttpTestServer.h"

namespace fs = std::filesystem;
using testkit::RawTcpServer;

namespace {

// Gives each test its own empty folder, named after the process and the test so that runs side by
// side do not meet. Since nothing else writes there, the number of files shows whether a download
// left a partial one behind.
class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("trelm_download_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process number may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    target_ = dir_ / "firmware.bin";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::wstring Target() const { return target_.wstring(); }
  // Files in the folder, the target included.
  int FileCount() const {
    // Counts this folder only and does not go into subfolders.
    int n = 0;
    for (auto& e : fs::directory_iterator(dir_)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  std::string TargetContents() const {
    std::ifstream in(target_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  fs::path target_;
};

std::wstring UrlOf(int port, const char* path) {
  return L"http://127.0.0.1:" + std::to_wstring(port) + plat::Utf8ToWide(path);
}

// The letters repeat every 26 bytes. Blocks of 5000 bytes start 8 letters apart (5000 = 192 * 26 +
// 8), so two neighbours in the wrong order change the text.
std::string Body(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

}  // namespace

TEST_F(Download, WholeBodyIsWrittenAndReplacesAnOldFile) {
  const std::string body = Body(50000);  // several read blocks
  RawTcpServer server([&](int fd, RawTcpServer&) {
    RawTcpServer::ReadHead(fd);
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
  });
  { std::ofstream(target_) << "old"; }
  EXPECT_TRUE(CClientUtil::DownloadToFile(UrlOf(server.port(), "/fw/a.bin").c_str(), Target().c_str()));
  EXPECT_EQ(TargetContents(), body);
  // One file means the target alone: whatever the download used on the way is gone.
  EXPECT_EQ(FileCount(), 1);
}

TEST_F(Download, FailuresLeaveNoFileAndReportFailure) {
  struct Case {
    const char* name;
    RawTcpServer::Script script;
  };
  const std::string body = Body(30000);
  // The scripts that use the body hold a reference to it, so it is declared before them and
  // outlives every server of the loop.
  const Case cases[] = {
      {"404", [](int fd, RawTcpServer&) {
         RawTcpServer::ReadHead(fd);
         RawTcpServer::SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
       }},
      {"cut after part of the body", [&](int fd, RawTcpServer&) {
         RawTcpServer::ReadHead(fd);
         // Announces 30000 bytes but sends 12000 and closes; only the comparison with
         // Content-Length can tell that this is not the end.
         RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                       "\r\nConnection: close\r\n\r\n" + body.substr(0, 12000));
       }},
      {"cut in the head", [](int fd, RawTcpServer&) {
         RawTcpServer::ReadHead(fd);
         RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Le");
       }},
      {"closed without answer", [](int fd, RawTcpServer&) { RawTcpServer::ReadHead(fd); }},
      {"redirect to a missing page", [](int fd, RawTcpServer&) {
         std::string head = RawTcpServer::ReadHead(fd);
         // The script answers each connection anew, so the path decides: the first request is sent
         // on to /gone, and the one that follows gets the 404.
         if (head.find("GET /gone") == 0)
           RawTcpServer::SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
         else
           RawTcpServer::SendAll(fd, "HTTP/1.1 302 Found\r\nLocation: /gone\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case has a server of its own, so no answer can come from the script before.
    RawTcpServer server(c.script);
    { std::ofstream(target_) << "kept"; }
    EXPECT_FALSE(CClientUtil::DownloadToFile(UrlOf(server.port(), "/fw/a.bin").c_str(), Target().c_str()));
    // The old file stays as it was and no partial file is left beside it.
    EXPECT_EQ(TargetContents(), "kept");
    EXPECT_EQ(FileCount(), 1);
    // The next case starts from an empty folder again.
    fs::remove(target_);
  }
}

TEST_F(Download, NothingListeningFails) {
  int port = testkit::UnusedPort();
  EXPECT_FALSE(CClientUtil::DownloadToFile(UrlOf(port, "/a.bin").c_str(), Target().c_str()));
  // No old file was put there, so not even an empty target may appear.
  EXPECT_EQ(FileCount(), 0);
}

TEST_F(Download, SlowBodyAndRedirectStillArriveWhole) {
  const std::string body = Body(20000);
  RawTcpServer server([&](int fd, RawTcpServer& self) {
    std::string head = RawTcpServer::ReadHead(fd);
    // The redirect closes its connection; the client comes back on a new one for /slow and gets
    // the body.
    if (head.find("GET /moved") == 0) {
      RawTcpServer::SendAll(fd, "HTTP/1.1 301 Moved\r\nLocation: /slow\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\nConnection: close\r\n\r\n");
    // Four pieces with 150 ms before each, about 600 ms in all, so the client must go on reading
    // through the pauses until all 20000 bytes are there.
    for (size_t at = 0; at < body.size(); at += 5000) {
      if (self.WaitMs(150)) return;
      RawTcpServer::SendAll(fd, body.substr(at, 5000));
    }
  });
  EXPECT_TRUE(CClientUtil::DownloadToFile(UrlOf(server.port(), "/moved").c_str(), Target().c_str()));
  EXPECT_EQ(TargetContents(), body);
  EXPECT_EQ(FileCount(), 1);
}

TEST_F(Download, AFolderThatCannotBeWrittenFails) {
  RawTcpServer server([](int fd, RawTcpServer&) {
    RawTcpServer::ReadHead(fd);
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  });
  // Neither "no" nor "such" exists. The server's answer is complete and correct, so the failure
  // can only come from the target path.
  std::wstring missing = (dir_ / "no" / "such" / "f.bin").wstring();
  EXPECT_FALSE(CClientUtil::DownloadToFile(UrlOf(server.port(), "/a").c_str(), missing.c_str()));
}
