// The internet API against real HTTP servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/TransferAbort.h"
#include "platform/net/WinInet.h"
#include "platform/win/Clock.h"
#include "testkit/http/HttpTestServer.h"
#include "tests/support/Eventually.h"

namespace {

using testkit::HttpTestServer;
using testkit::RawTcpServer;

// Holds one direct session per test, plus the handles and the HTTP server made on demand. Request
// records what it opens, so a test may drop or overwrite its handle and TearDown still closes it.
class Internet : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set for each test because the scale is program-wide and one test here changes it to 0.01.
    plat::SetTimeScale(1.0);
    session_ = InternetOpenA("trelm-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override {
    for (HINTERNET h : handles_) InternetCloseHandle(h);
    InternetCloseHandle(session_);
    http_.reset();  // after the handles, so no kept-alive connection holds it
  }

  // The server is made on first use, so tests that bring their own raw server do without it.
  // Routes are registered before the test calls Start.
  HttpTestServer& Http() {
    if (!http_) http_ = std::make_unique<HttpTestServer>();
    return *http_;
  }

  // Works on the session, and tests call it before Request: in WinINet a new handle takes its
  // options from its parent. The option value is passed by address together with its size.
  void SetTimeout(DWORD option, DWORD ms) { ASSERT_TRUE(InternetSetOptionA(session_, option, &ms, sizeof ms)); }

  // Opens a fresh connection and a request on it, without sending anything. The last argument, 7,
  // is the context value that status callbacks get back.
  HINTERNET Request(int port, const char* verb, const char* object, DWORD flags = INTERNET_FLAG_RELOAD) {
    HINTERNET c = InternetConnectA(session_, "127.0.0.1", static_cast<INTERNET_PORT>(port), "", "",
                                   INTERNET_SERVICE_HTTP, 0, 0);
    EXPECT_NE(c, nullptr);
    handles_.push_back(c);
    HINTERNET r = HttpOpenRequestA(c, verb, object, "HTTP/1.1", nullptr, nullptr, flags, 7);
    EXPECT_NE(r, nullptr);
    handles_.push_back(r);
    return r;
  }

  static DWORD Status(HINTERNET r) {
    // With the number flag the status comes back as a DWORD and not as text; len tells the call
    // how much room there is.
    DWORD status = 0, len = sizeof status;
    EXPECT_TRUE(HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr));
    return status;
  }

  // Reads the body to its end; false with the error when a read fails.
  static bool ReadAll(HINTERNET r, std::string& body, DWORD& error, DWORD piece = 1023) {
    // piece is both the buffer size and the most that one read may return. Whatever arrived before
    // a failure stays in body, which lets tests count the bytes delivered ahead of an error.
    std::vector<char> buf(piece);
    for (;;) {
      DWORD got = 0;
      if (!InternetReadFile(r, buf.data(), piece, &got)) {
        // Taken right after the failed read, before another call can change the thread's last
        // error.
        error = GetLastError();
        return false;
      }
      if (got == 0) return true;
      body.append(buf.data(), got);
    }
  }

  HINTERNET session_ = nullptr;
  // Connections and requests in the order they were made; each Request call adds two.
  std::vector<HINTERNET> handles_;
  std::unique_ptr<HttpTestServer> http_;
};

// A listener on 127.0.0.1 that never accepts, its backlog filled by a connection of its
// own: the kernel drops a further connection's handshake, which is never made.
class NeverAccepting {
 public:
  // Any step that fails leaves full_ false, so a test has to check Full() before relying on the
  // listener.
  NeverAccepting() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The address asks for port 0, so the kernel picks a free one. getsockname then writes the
    // chosen port back into address, which the filler's connect uses. With a backlog of 0 Linux
    // still queues one finished connection, and the filler takes that place.
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listen_, 0) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    filler_ = socket(AF_INET, SOCK_STREAM, 0);
    // Blocking: made once the listener's queue holds it, which is then full.
    full_ = filler_ >= 0 && connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~NeverAccepting() {
    // A descriptor still at -1 was never opened.
    if (filler_ >= 0) close(filler_);
    if (listen_ >= 0) close(listen_);
  }
  // The object owns two descriptors, and a copy would close them a second time.
  NeverAccepting(const NeverAccepting&) = delete;
  NeverAccepting& operator=(const NeverAccepting&) = delete;
  bool Full() const { return full_; }
  int port() const { return port_; }

 private:
  int listen_ = -1, filler_ = -1, port_ = 0;
  bool full_ = false;
};

// Makes text in which a lost, repeated or swapped block is likely to show. i * 7 alone would
// repeat every 26 bytes; i / 251 shifts the letters once every 251. Index 1 gives 'h', and index
// 251 gives (1757 + 1) % 26 = 16, so 'q' where the plain cycle would have 'p'.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

TEST_F(Internet, GetDeliversStatusHeadersAndWholeLargeBody) {
  const std::string big = Pattern(3 * 1024 * 1024 + 17);  // well past the transfer's pause threshold
  HttpTestServer& http = Http();
  http.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "application/octet-stream");
  });
  http.Start();

  HINTERNET r = Request(http.port(), "GET", "/big");
  ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(Status(r), 200u);

  char text[64];
  DWORD len = sizeof text;
  ASSERT_TRUE(HttpQueryInfoA(r, HTTP_QUERY_CONTENT_LENGTH, text, &len, nullptr));
  EXPECT_EQ(std::string(text), std::to_string(big.size()));
  // On success len is the length of the text without its terminator. The size here is 3145745, so
  // 7.
  EXPECT_EQ(len, std::to_string(big.size()).size());

  // Four bytes cannot hold the head. The failed call puts the size it needs into len, which then
  // sizes the string for the second call, and resize trims that string to the length finally
  // reported.
  char small[4];
  len = sizeof small;
  EXPECT_FALSE(HttpQueryInfoA(r, HTTP_QUERY_RAW_HEADERS_CRLF, small, &len, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::string head(len, '\0');
  ASSERT_TRUE(HttpQueryInfoA(r, HTTP_QUERY_RAW_HEADERS_CRLF, head.data(), &len, nullptr));
  head.resize(len);
  EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");

  // len is both input and output, so it has to be set back to the buffer's size before each query.
  len = sizeof text;
  // A header the answer lacks has an error of its own, distinct from a buffer that is too small.
  EXPECT_FALSE(HttpQueryInfoA(r, HTTP_QUERY_LOCATION, text, &len, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_NOT_FOUND));

  std::string body;
  DWORD error = 0;
  ASSERT_TRUE(ReadAll(r, body, error, 10240)) << error;
  EXPECT_EQ(body.size(), big.size());
  // Compared as a bool so that a mismatch does not print 3 MB of text twice.
  EXPECT_TRUE(body == big);
}

TEST_F(Internet, PostSendsBodyAndOnlyTheCallersHeaders) {
  HttpTestServer& http = Http();
  // The handler fills both captured variables before it answers, so they are complete once the
  // send has succeeded.
  httplib::Headers seen;
  std::string received;
  http.server().Post("/form", [&](const httplib::Request& req, httplib::Response& res) {
    seen = req.headers;
    received = req.body;
    res.set_content("{\"resultCode\":\"0000\"}", "text/plain");
  });
  http.Start();

  // Over 1 MiB: libcurl would ask "Expect: 100-continue" on its own.
  std::string body = "commond=pcUploadData&ReqMessageBody=" + Pattern(1536 * 1024);
  HINTERNET r = Request(http.port(), "POST", "/form");
  const char* headers = "Content-Type: text/xml; charset=utf-8";
  // A header length of -1 means the string is zero-terminated and the callee measures it. The line
  // comes without a closing CRLF and still has to arrive as a proper header.
  ASSERT_TRUE(HttpSendRequestA(r, headers, static_cast<DWORD>(-1), body.data(), static_cast<DWORD>(body.size())))
      << GetLastError();
  EXPECT_EQ(Status(r), 200u);
  std::string answer;
  DWORD error = 0;
  ASSERT_TRUE(ReadAll(r, answer, error));
  EXPECT_EQ(answer, "{\"resultCode\":\"0000\"}");
  EXPECT_TRUE(received == body);
  EXPECT_EQ(seen.count("Expect"), 0u);
  EXPECT_EQ(seen.count("Accept"), 0u);
  ASSERT_EQ(seen.count("Content-Type"), 1u);
  EXPECT_EQ(seen.find("Content-Type")->second, "text/xml; charset=utf-8");
  EXPECT_EQ(seen.find("User-Agent")->second, "trelm-test");
}

TEST_F(Internet, ErrorStatusIsAnAnswerNotATransportFailure) {
  HttpTestServer& http = Http();
  http.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("<html>not found</html>", "text/html");
  });
  http.Start();
  HINTERNET r = Request(http.port(), "GET", "/missing");
  // A 404 still makes the send succeed. Callers learn of it from the status, and the error page
  // can be read like any other body.
  ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
  EXPECT_EQ(Status(r), 404u);
  std::string body;
  DWORD error = 0;
  ASSERT_TRUE(ReadAll(r, body, error));
  EXPECT_EQ(body, "<html>not found</html>");
}

TEST_F(Internet, ObjectWithoutLeadingSlashIsSentAsAPath) {
  HttpTestServer& http = Http();
  http.server().Get("/NewZolvi/App/x", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_param_value("sid"), "text/plain");
  });
  http.Start();
  // The object goes in without its first slash, yet has to match the route "/NewZolvi/App/x". The
  // echoed 42 shows that the query survived as well.
  HINTERNET r = Request(http.port(), "GET", "NewZolvi/App/x?sid=42");
  ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
  std::string body;
  DWORD error = 0;
  ASSERT_TRUE(ReadAll(r, body, error));
  EXPECT_EQ(body, "42");
}

// Transport failures, each with the error the callers map (the JSON transport's results,
// downloads' false): none of them may look like an answer.
struct FailureCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // Runs for a connection to the server with its descriptor; what it does or leaves out produces
  // the failure.
  RawTcpServer::Script script;
  DWORD sendError;  // 0: the head arrives and the body read fails instead
  DWORD readError;
  // Body bytes the client must still be given before the read fails.
  std::size_t bodyBeforeFailure;
};

class InternetFailure : public Internet, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(InternetFailure, GivesTheInternetError) {
  const FailureCase& c = GetParam();
  RawTcpServer server(c.script);
  // Short enough to wait out a silent server, long enough for a loaded machine to answer.
  const DWORD timeout = (c.sendError == ERROR_INTERNET_TIMEOUT || c.readError == ERROR_INTERNET_TIMEOUT) ? 1500 : 20000;
  // Both time-outs go on the session before the request is made from it.
  SetTimeout(INTERNET_OPTION_RECEIVE_TIMEOUT, timeout);
  SetTimeout(INTERNET_OPTION_SEND_TIMEOUT, timeout);
  HINTERNET r = Request(server.port(), "GET", "/x");
  BOOL sent = HttpSendRequestA(r, nullptr, 0, nullptr, 0);
  // A case with a sendError ends here. The rest must get through the send, because their head
  // arrives intact and only the body fails.
  if (c.sendError != 0) {
    EXPECT_FALSE(sent);
    EXPECT_EQ(GetLastError(), c.sendError);
    return;
  }
  ASSERT_TRUE(sent) << GetLastError();
  std::string body;
  DWORD error = 0;
  EXPECT_FALSE(ReadAll(r, body, error));
  EXPECT_EQ(error, c.readError);
  // Data that came before the break is delivered and not thrown away with the error.
  EXPECT_EQ(body.size(), c.bodyBeforeFailure);
  // The failure stays: a second read does not turn into a clean end.
  char b[16];
  DWORD got = 0;
  EXPECT_FALSE(InternetReadFile(r, b, sizeof b, &got));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InternetFailure,
    ::testing::Values(
        FailureCase{"AcceptsAndNeverAnswers",
                    [](int fd, RawTcpServer& self) {
                      RawTcpServer::ReadHead(fd);
                      self.WaitMs(60000);
                    },
                    ERROR_INTERNET_TIMEOUT, 0, 0},
        FailureCase{"ClosesWithoutAnswer", [](int fd, RawTcpServer&) { RawTcpServer::ReadHead(fd); }, ERROR_HTTP_INVALID_SERVER_RESPONSE,
                    0, 0},
        FailureCase{"CutsTheBody",
                    [](int fd, RawTcpServer&) {
                      RawTcpServer::ReadHead(fd);
                      // 100 of the 1000 promised bytes arrive before the script ends, so the
                      // length in the head exposes the cut.
                      RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x'));
                    },
                    0, ERROR_INTERNET_CONNECTION_RESET, 100},
        FailureCase{"CutsAChunkedBody",
                    [](int fd, RawTcpServer&) {
                      RawTcpServer::ReadHead(fd);
                      // The first chunk is whole, 5 bytes. The second announces hex 20, which is
                      // 32 bytes, and brings 3. That makes 5 + 3 = 8 bytes ahead of the error,
                      // with the closing zero chunk never sent.
                      RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n20\r\nabc");
                    },
                    0, ERROR_INTERNET_CONNECTION_RESET, 8},
        FailureCase{"StallsInTheBody",
                    [](int fd, RawTcpServer& self) {
                      RawTcpServer::ReadHead(fd);
                      // Unlike the cut bodies, the connection stays open after 10 bytes, so only
                      // the receive time-out can end the read.
                      RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(10, 'x'));
                      self.WaitMs(60000);
                    },
                    0, ERROR_INTERNET_TIMEOUT, 10},
        FailureCase{"GarbageHead",
                    [](int fd, RawTcpServer&) {
                      RawTcpServer::ReadHead(fd);
                      // A complete block of lines, but without an HTTP status line, so it must not
                      // pass for an answer.
                      RawTcpServer::SendAll(fd, "SSH-2.0-OpenSSH\r\n\r\n");
                    },
                    ERROR_HTTP_INVALID_SERVER_RESPONSE, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Internet, RefusedConnectionCannotConnect) {
  HINTERNET r = Request(testkit::UnusedPort(), "GET", "/");
  EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
  char b[8];
  DWORD got = 0;
  // A request whose send failed has no body: the read has to fail, and not report a clean end with
  // 0 bytes.
  EXPECT_FALSE(InternetReadFile(r, b, sizeof b, &got));
}

TEST_F(Internet, ServerThatStopsReadingHitsTheSendTimeout) {
  // Reads the head and then nothing while the client pushes its body.
  RawTcpServer server([](int fd, RawTcpServer& self) {
    RawTcpServer::ReadHead(fd);
    self.WaitMs(60000);
  });
  SetTimeout(INTERNET_OPTION_SEND_TIMEOUT, 400);
  // Set far above the 400 ms send time-out, so a time-out seen here comes from the sending side.
  SetTimeout(INTERNET_OPTION_RECEIVE_TIMEOUT, 60000);
  // 64 MiB is meant to be far more than the socket buffers on both ends take up, so the client
  // gets stuck while sending.
  std::string body(64u << 20, 'b');
  HINTERNET r = Request(server.port(), "POST", "/upload");
  EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, body.data(), static_cast<DWORD>(body.size())));
  DWORD error = GetLastError();
  // The server side stops reading; a reset from it also counts, a success never does.
  EXPECT_TRUE(error == ERROR_INTERNET_TIMEOUT || error == ERROR_INTERNET_CONNECTION_RESET) << error;
}

TEST_F(Internet, TimeoutsFollowTheScaledClock) {
  RawTcpServer server([](int fd, RawTcpServer& self) {
    RawTcpServer::ReadHead(fd);
    self.WaitMs(60000);
  });
  plat::SetTimeScale(0.01);
  SetTimeout(INTERNET_OPTION_RECEIVE_TIMEOUT, 30000);  // 300 ms of real time
  HINTERNET r = Request(server.port(), "GET", "/");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
  // Unscaled, the time-out would take 30 s. A limit of 20 s therefore fails if the scale is
  // ignored, and leaves a slow machine ample room over the expected 300 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A connection that is never made ends with the connect time-out once the program clock
// has passed it, whatever real time went by: held, the clock keeps the connection awaited.
TEST_F(Internet, TheConnectTimeOutIsCountedOnTheProgramClock) {
  NeverAccepting listener;
  ASSERT_TRUE(listener.Full()) << "no listener with a full backlog";
  // Far beyond the test's patience in real time: only the program clock can end the wait.
  SetTimeout(INTERNET_OPTION_CONNECT_TIMEOUT, 600000);
  // The callback is a plain function pointer, so its lambda cannot capture and has to use a
  // static. Being static, it keeps its value between runs and is reset explicitly. It is atomic
  // because the worker's callback sets it while the test thread polls it.
  static std::atomic<bool> resolving;
  resolving = false;
  InternetSetStatusCallbackA(session_, [](HINTERNET, DWORD_PTR, DWORD status, LPVOID, DWORD) {
    if (status == INTERNET_STATUS_RESOLVING_NAME) resolving = true;
  });
  // Stops the program clock before the request starts, so program time moves on only through
  // StepClock.
  plat::ClockHold hold;
  HINTERNET r = Request(listener.port(), "GET", "/");
  // Declared before the future: the destructor of a future from std::async waits for the worker,
  // which still refers to the flag.
  plat::net::AbortFlag flag;
  auto sent = std::async(std::launch::async, [r, &flag] {
    // Ties the flag to the worker thread while the send runs, so that raising it from the test
    // thread can end the transfer.
    plat::net::AbortScope scope(flag);
    const BOOL ok = HttpSendRequestA(r, nullptr, 0, nullptr, 0);
    // The last error belongs to the thread that made the call, so the worker has to fetch it and
    // hand it over with the result.
    return std::make_pair(ok, GetLastError());
  });
  // Under way (its time-out counts from before it says so), and still awaited a moment on.
  const bool began = testing_support::Eventually([] { return resolving.load(); });
  // 200 ms of real time pass with the clock held, and a connection still pending afterwards shows
  // that real time is not what counts.
  const bool awaited = sent.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout;
  // One millisecond past the time-out of 600000.
  plat::StepClock(600001);
  const bool ended = sent.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!ended) flag.Raise();  // nothing else would end it
  // The assertions wait until the worker is finished or has been told to stop. Leaving the test
  // earlier would block in the future's destructor.
  ASSERT_TRUE(began);
  EXPECT_TRUE(awaited) << "ended while the clock stood";
  ASSERT_TRUE(ended) << "still connecting with the program clock past its time-out";
  const auto [ok, error] = sent.get();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
}

// A transfer under way on a worker ends when its owner raises the worker's flag, in
// whichever phase it waits: for the answer's head, in the middle of the body, and a
// transfer started after the flag went up does not connect at all.
TEST_F(Internet, ARaisedFlagEndsTheThreadsTransfers) {
  // Recording the request lets the test wait until the client has really asked before it raises
  // the flag.
  RawTcpServer silent([](int fd, RawTcpServer& self) {
    self.RecordRequest(RawTcpServer::ReadHead(fd));
    self.WaitMs(120000);
  });
  RawTcpServer stalling([](int fd, RawTcpServer& self) {
    self.RecordRequest(RawTcpServer::ReadHead(fd));
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(10, 'x'));
    self.WaitMs(120000);
  });
  // The time-outs are far beyond any wait of this test: only the flag can end the transfers.
  SetTimeout(INTERNET_OPTION_RECEIVE_TIMEOUT, 600000);
  SetTimeout(INTERNET_OPTION_SEND_TIMEOUT, 600000);
  struct Outcome {
    BOOL sent = FALSE;
    DWORD sendError = 0, readError = 0;
    std::string body;
  };
  // `headIn` is told once the answer's head is in.
  auto run = [&](int port, plat::net::AbortFlag& flag, std::promise<void>* headIn = nullptr) {
    // The handle is opened on the test thread, since Request appends to handles_, which has no
    // lock. The worker takes a copy of it, while the flag and the promise are held by reference or
    // pointer and must outlive the worker.
    HINTERNET r = Request(port, "GET", "/x");
    return std::async(std::launch::async, [r, &flag, headIn] {
      plat::net::AbortScope scope(flag);
      Outcome out;
      out.sent = HttpSendRequestA(r, nullptr, 0, nullptr, 0);
      if (!out.sent) {
        out.sendError = GetLastError();
        return out;
      }
      // Reached only after a successful send. If the send fails, the promise stays unset and the
      // waiting side runs into its own limit.
      if (headIn) headIn->set_value();
      ReadAll(r, out.body, out.readError);
      return out;
    });
  };
  const auto waitForRequest = [](RawTcpServer& server) {
    return testing_support::Eventually([&] { return !server.Requests().empty(); });
  };

  plat::net::AbortFlag headFlag;
  auto head = run(silent.port(), headFlag);
  const bool asked = waitForRequest(silent);
  // Raised before the assertion on purpose: if asked is false and the test returns, the future's
  // destructor would otherwise wait on a transfer that nothing ends.
  headFlag.Raise();
  ASSERT_TRUE(asked);
  ASSERT_EQ(head.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  Outcome headEnd = head.get();
  EXPECT_FALSE(headEnd.sent);
  EXPECT_EQ(headEnd.sendError, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));

  plat::net::AbortFlag bodyFlag;
  std::promise<void> headIn;
  auto body = run(stalling.port(), bodyFlag, &headIn);
  // The flag goes up while the rest of the body is awaited.
  const bool bodyStarted = headIn.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  bodyFlag.Raise();
  ASSERT_TRUE(bodyStarted);
  ASSERT_EQ(body.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  Outcome bodyEnd = body.get();
  EXPECT_TRUE(bodyEnd.sent);
  EXPECT_EQ(bodyEnd.readError, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
  // How many of the 10 bytes were read before the flag took effect depends on timing, so only the
  // upper limit is fixed.
  EXPECT_LE(bodyEnd.body.size(), 10u);

  // Raised before: nothing reaches the server.
  RawTcpServer unused([](int fd, RawTcpServer& self) { self.RecordRequest(RawTcpServer::ReadHead(fd)); });
  plat::net::AbortFlag early;
  early.Raise();
  // get() waits for the worker, so the request list checked below is looked at only after the
  // attempt is over.
  Outcome none = run(unused.port(), early).get();
  EXPECT_FALSE(none.sent);
  EXPECT_EQ(none.sendError, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
  EXPECT_TRUE(unused.Requests().empty());
  // Another thread's transfers, and this one's outside a scope, go on as before.
  EXPECT_FALSE(plat::net::TransferAborted());
}

TEST_F(Internet, RedirectsAreFollowedWithinTheSameScheme) {
  HttpTestServer& http = Http();
  http.server().Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
  http.server().Get("/new", [](const httplib::Request&, httplib::Response& res) { res.set_content("moved", "text/plain"); });
  http.server().Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  // Port 1 needs no server: the change of scheme has to be refused before the new address is
  // contacted.
  http.server().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("https://127.0.0.1:1/x");
  });
  http.server().Get("/gone", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/nothing"); });
  http.Start();

  HINTERNET r = Request(http.port(), "GET", "/old");
  ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
  EXPECT_EQ(Status(r), 200u);
  std::string body;
  DWORD error = 0;
  ASSERT_TRUE(ReadAll(r, body, error));
  EXPECT_EQ(body, "moved");

  // This flag replaces the default argument, so the 302 itself becomes the answer. Overwriting r
  // loses nothing, as handles_ still has the earlier request.
  r = Request(http.port(), "GET", "/old", INTERNET_FLAG_NO_AUTO_REDIRECT);
  ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
  EXPECT_EQ(Status(r), 302u);

  // The redirect leads to a path without a route. It is still followed, and the 404 found there is
  // the answer, not a failed redirect.
  r = Request(http.port(), "GET", "/gone");
  ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
  EXPECT_EQ(Status(r), 404u);

  // The page redirects to itself, so the client has to give up after some number of hops and
  // report the redirect error.
  r = Request(http.port(), "GET", "/loop");
  EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_REDIRECT_FAILED));

  r = Request(http.port(), "GET", "/secure");
  EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR));
}

TEST_F(Internet, ExplicitProxyCarriesTheRequest) {
  RawTcpServer proxy([](int fd, RawTcpServer& self) {
    self.RecordRequest(RawTcpServer::ReadHead(fd));
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\nvia proxy");
  });
  HINTERNET s = InternetOpenA("agent", INTERNET_OPEN_TYPE_PROXY, ("127.0.0.1:" + std::to_string(proxy.port())).c_str(),
                              nullptr, 0);
  ASSERT_NE(s, nullptr);
  // Nothing has to listen on port 4321: the proxy answers in the server's place, and the port
  // turns up only in the request line.
  HINTERNET c = InternetConnectA(s, "127.0.0.1", 4321, "", "", INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET r = HttpOpenRequestA(c, "GET", "/page?a=1", nullptr, nullptr, nullptr, 0, 0);
  ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0)) << GetLastError();
  std::string body;
  DWORD error = 0;
  ASSERT_TRUE(ReadAll(r, body, error));
  EXPECT_EQ(body, "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // Through a proxy the request line carries scheme, host and port, where a direct request would
  // begin "GET /page?a=1".
  EXPECT_EQ(proxy.Requests()[0].rfind("GET http://127.0.0.1:4321/page?a=1 HTTP/1.1\r\n", 0), 0u) << proxy.Requests()[0];
  // These handles were made without Request, so TearDown does not know them and the test closes
  // them itself, children before parents.
  InternetCloseHandle(r);
  InternetCloseHandle(c);
  InternetCloseHandle(s);
}

TEST_F(Internet, StatusCallbackSeesNameRequestAndClose) {
  HttpTestServer& http = Http();
  http.server().Post("/soap", [](const httplib::Request&, httplib::Response& res) {
    // Makes the connection end with the answer, which is what the expected closing event depends
    // on.
    res.set_header("Connection", "close");
    res.set_content("<ok/>", "text/xml");
  });
  http.Start();
  // Static because the callback cannot capture; cleared below so that a repeated run starts empty.
  static std::vector<std::pair<DWORD, DWORD_PTR>> events;
  events.clear();
  InternetSetStatusCallbackA(session_, [](HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
    events.emplace_back(status, context);
  });
  HINTERNET r = Request(http.port(), "POST", "/soap");
  std::string body = "<Envelope/>";
  ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, body.data(), static_cast<DWORD>(body.size())));
  std::string answer;
  DWORD error = 0;
  ASSERT_TRUE(ReadAll(r, answer, error));
  std::vector<DWORD> statuses;
  for (auto& e : events) {
    EXPECT_EQ(e.second, 7u);  // the request's context value
    statuses.push_back(e.first);
  }
  // The comparison fixes the order and the full set: a missing, extra or repeated event fails it.
  EXPECT_EQ(statuses, (std::vector<DWORD>{INTERNET_STATUS_RESOLVING_NAME, INTERNET_STATUS_REQUEST_SENT,
                                          INTERNET_STATUS_CONNECTION_CLOSED}));
}

// The request head read back is the one that went out, byte for byte, whatever the
// request carries: what the service client's trace shows of each call.
struct HeadCase {
  const char* name;
  const char* verb;
  const char* object;
  const char* headers;  // given with the send, as the caller writes them
  const char* body;
  // Sends the request through a session with a proxy, where the raw server plays the proxy and
  // records the head in its proxy form.
  bool viaProxy;
};

class RequestHead : public Internet, public ::testing::WithParamInterface<HeadCase> {};

// Answers the requests of a connection until one is served; "/moved" sends the client on
// to "/landing".
void AnswerEachRequest(int fd, RawTcpServer& self) {
  // A redirect is answered without closing, so the loop goes round to read the request that
  // follows. The final answer says "Connection: close" and returns.
  for (;;) {
    const std::string head = RawTcpServer::ReadHead(fd);
    // An empty head means no further request came on this connection.
    if (head.empty()) return;
    self.RecordRequest(head);
    // Header names may come in any case, so the search runs on a lowered copy. Lowering keeps the
    // length, so a position found there is also right in head.
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t length = lower.find("\r\ncontent-length:");
    // 17 is the length of "\r\ncontent-length:", so the number is parsed from just behind the
    // colon, and strtoul skips the blank. The body has to be drained, or the next ReadHead would
    // start inside it.
    if (length != std::string::npos) RawTcpServer::ReadExactly(fd, std::strtoul(head.c_str() + length + 17, nullptr, 10));
    if (head.find("/moved HTTP") != std::string::npos)
      RawTcpServer::SendAll(fd, "HTTP/1.1 302 Found\r\nLocation: /landing\r\nContent-Length: 0\r\n\r\n");
    else
      return RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx");
  }
}

TEST_P(RequestHead, IsTheHeadThatWentOut) {
  const HeadCase& c = GetParam();
  RawTcpServer server(&AnswerEachRequest);
  HINTERNET session = session_;
  if (c.viaProxy) {
    session = InternetOpenA("agent/2", INTERNET_OPEN_TYPE_PROXY, ("127.0.0.1:" + std::to_string(server.port())).c_str(),
                            nullptr, 0);
    handles_.push_back(session);
  }
  // With a proxy the target port is the made-up 4321, as the client connects only to the proxy's
  // port.
  HINTERNET connection = InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(c.viaProxy ? 4321 : server.port()),
                                          "", "", INTERNET_SERVICE_HTTP, 0, 0);
  handles_.push_back(connection);
  HINTERNET r = HttpOpenRequestA(connection, c.verb, c.object, "HTTP/1.1", nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
  ASSERT_NE(r, nullptr);
  handles_.push_back(r);
  std::string body = c.body;
  // The length of -1 is passed even for the cases whose headers are null. An empty body goes in as
  // a null pointer with size 0.
  ASSERT_TRUE(HttpSendRequestA(r, c.headers, static_cast<DWORD>(-1), body.empty() ? nullptr : body.data(),
                               static_cast<DWORD>(body.size())))
      << GetLastError();
  std::string answer;
  DWORD error = 0;
  ASSERT_TRUE(ReadAll(r, answer, error)) << error;
  char head[4096];
  DWORD length = sizeof head;
  // The extra flag asks for the head of the request; without it the same query returns the head of
  // the answer.
  ASSERT_TRUE(HttpQueryInfoA(r, HTTP_QUERY_RAW_HEADERS_CRLF | HTTP_QUERY_FLAG_REQUEST_HEADERS, head, &length, nullptr));
  const std::vector<std::string> sent = server.Requests();
  ASSERT_FALSE(sent.empty());
  // The last recorded head counts: after the redirect case the server holds two, for "/moved" and
  // "/landing", and the one read back must be the second.
  EXPECT_EQ(std::string(head, length), sent.back());
}

// The cases vary what can alter a head on its way out: the caller's own Host, agent or length,
// loose line ends and blanks, lines without a name or value, dot segments, a redirect and a proxy.
// Expected heads are not written down, because the server's record is the measure.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestHead,
    ::testing::Values(
        HeadCase{"SoapCall", "POST", "/service/DataService",
                 "Host: 127.0.0.1\r\nUser-Agent: gSOAP/2.8\r\nContent-Type: text/xml; charset=utf-8\r\n"
                 "Content-Length: 11\r\nConnection: keep-alive\r\nSOAPAction: \"\"\r\n",
                 "<Envelope/>", false},
        HeadCase{"PostWithTheSessionAgent", "POST", "/s", "SOAPAction: \"\"\r\n", "b", false},
        HeadCase{"PostWithEmptyBody", "POST", "/s", nullptr, "", false},
        HeadCase{"GetWithQueryAndAccept", "GET", "/page?a=1&b=two", "Accept: text/html\nX-Extra:  spaced  \n", "",
                 false},
        HeadCase{"Head", "HEAD", "/x", nullptr, "", false},
        HeadCase{"PutWithBody", "PUT", "/up", "Content-Type: application/json\r\n", "{\"a\":1}", false},
        HeadCase{"OwnHost", "GET", "/", "Host: elsewhere.example\r\n", "", false},
        HeadCase{"LinesWithoutNameOrValue", "GET", "/", "NoColon\r\n: nameless\r\nX-Empty:\r\nX-Kept: 1\r\n", "",
                 false},
        HeadCase{"DotSegments", "GET", "/a/./b/../c", nullptr, "", false},
        HeadCase{"FollowedRedirect", "GET", "/moved", "X-Kept: 1\r\n", "", false},
        HeadCase{"PostThroughProxy", "POST", "/service?x=1", "Content-Type: text/xml\r\n", "<e/>", true},
        HeadCase{"GetThroughProxy", "GET", "/page", nullptr, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Internet, BadHandlesAndUnsafeObjectsAreRefused) {
  char b[4];
  DWORD got = 0;
  // A made-up value must be recognised as no handle at all, and not be followed as a pointer.
  EXPECT_FALSE(InternetReadFile(reinterpret_cast<HINTERNET>(0x1234), b, sizeof b, &got));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A session handle is valid but of the wrong kind for a send, which has its own error.
  EXPECT_FALSE(HttpSendRequestA(session_, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));

  HttpTestServer& http = Http();
  // Matches every path, so a request that slipped through would succeed and fail the test.
  http.server().Get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
  http.Start();
  // A blank, a line break or a tab would split or extend the request line. Opening such a request
  // still works here; the refusal comes with the send.
  for (const char* object : {"/a b", "/a\r\nX-Injected: 1", "/a\tb"}) {
    HINTERNET r = Request(http.port(), "GET", object);
    EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0)) << object;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
  }
}

TEST_F(Internet, OpenUrlFetchesAPage) {
  HttpTestServer& http = Http();
  http.server().Get("/version.html", [](const httplib::Request& req, httplib::Response& res) {
    // The page echoes the agent, so the body proves that the name given to InternetOpenA was sent.
    res.set_content(req.get_header_value("User-Agent"), "text/plain");
  });
  http.Start();
  HINTERNET s = InternetOpenA("SP_InetStatus/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  ASSERT_NE(s, nullptr);
  HINTERNET page = InternetOpenUrlA(s, (http.BaseUrl() + "/version.html").c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
  ASSERT_NE(page, nullptr) << GetLastError();
  std::string body;
  DWORD error = 0;
  ASSERT_TRUE(ReadAll(page, body, error));
  EXPECT_EQ(body, "SP_InetStatus/1.0");
  InternetCloseHandle(page);

  // This call opens and sends in one step, so a refused connection gives a null handle at once.
  EXPECT_EQ(InternetOpenUrlA(s, ("http://127.0.0.1:" + std::to_string(testkit::UnusedPort()) + "/pong.html").c_str(),
                             nullptr, 0, INTERNET_FLAG_RELOAD, 0),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
  EXPECT_EQ(InternetOpenUrlA(s, "ftp://127.0.0.1/x", nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_UNRECOGNIZED_SCHEME));
  InternetCloseHandle(s);
}

TEST(InternetCrackUrl, SplitsTheEndpoint) {
  // The table also pins the finer points: an upper-case scheme is accepted, a missing path becomes
  // "/", and the brackets of "[::1]" are dropped. Port 99999 exceeds 65535 and is refused, as is
  // an empty host.
  struct Case {
    const char* url;
    BOOL ok;
    INTERNET_SCHEME scheme;
    const char* host;
    INTERNET_PORT port;
    const char* path;
  } cases[] = {
      {"http://data.example:8080/ZolviDataServer_NEW/services/DataService", TRUE, INTERNET_SCHEME_HTTP, "data.example",
       8080, "/ZolviDataServer_NEW/services/DataService"},
      {"https://h/p?q=1", TRUE, INTERNET_SCHEME_HTTPS, "h", 443, "/p?q=1"},
      {"HTTP://h", TRUE, INTERNET_SCHEME_HTTP, "h", 80, "/"},
      {"http://[::1]:81/x", TRUE, INTERNET_SCHEME_HTTP, "::1", 81, "/x"},
      {"ftp://h/x", FALSE, 0, "", 0, ""},
      {"h/x", FALSE, 0, "", 0, ""},
      {"http://h:99999/", FALSE, 0, "", 0, ""},
      {"http:///x", FALSE, 0, "", 0, ""},
  };
  for (const Case& c : cases) {
    char host[260] = {}, path[260] = {};
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    // The length fields give the room in each buffer before the call. The buffers are made anew
    // for each case, so no text is left from the last one.
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    BOOL ok = InternetCrackUrlA(c.url, 0, 0, &parts);
    EXPECT_EQ(ok, c.ok) << c.url;
    if (!ok) continue;
    EXPECT_EQ(parts.nScheme, c.scheme) << c.url;
    EXPECT_STREQ(host, c.host) << c.url;
    EXPECT_EQ(parts.nPort, c.port) << c.url;
    EXPECT_STREQ(path, c.path) << c.url;
  }
  // A host longer than the caller's buffer is refused, not cut or overrun.
  char host[8] = {};
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  // The buffer has room for 8 characters, terminator included, and the host name below has 21.
  parts.dwHostNameLength = sizeof host;
  EXPECT_FALSE(InternetCrackUrlA("http://a-very-long-host-name/x", 0, 0, &parts));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace

namespace {

// A body framed in chunks by the caller (the SOAP engine's chunked mode) reaches the
// server once, unframed; broken framing is refused before anything is sent.
TEST(InternetChunkedBody, CallerFramedBodyArrivesOnce) {
  testkit::HttpTestServer http;
  std::string received;
  http.server().Post("/soap", [&](const httplib::Request& req, httplib::Response& res) {
    received = req.body;
    res.set_content("ok", "text/plain");
  });
  http.Start();
  HINTERNET s = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET c = InternetConnectA(s, "127.0.0.1", static_cast<INTERNET_PORT>(http.port()), "", "", INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET r = HttpOpenRequestA(c, "POST", "/soap", nullptr, nullptr, nullptr, 0, 0);
  // This header tells the library that the caller's body is already framed in chunks.
  ASSERT_TRUE(HttpAddRequestHeadersA(r, "Transfer-Encoding: chunked\r\n", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD));
  // Chunk sizes are hexadecimal: 5 covers "<Env>" and A, that is 10, covers "elope/>abc". The 0
  // closes the body, so the server should see the two pieces joined and none of the size lines.
  std::string framed = "5\r\n<Env>\r\nA\r\nelope/>abc\r\n0\r\n\r\n";
  ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, framed.data(), static_cast<DWORD>(framed.size()))) << GetLastError();
  EXPECT_EQ(received, "<Env>elope/>abc");
  InternetCloseHandle(r);

  // The second try takes a new request on the same connection, and its framing header has to be
  // added again.
  r = HttpOpenRequestA(c, "POST", "/soap", nullptr, nullptr, nullptr, 0, 0);
  ASSERT_TRUE(HttpAddRequestHeadersA(r, "Transfer-Encoding: chunked\r\n", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD));
  // The chunk announces hex ff, 255 bytes, but only 5 follow and no closing chunk. The caller's
  // data is at fault, so the error is a bad parameter and not a network one.
  std::string broken = "ff\r\nshort";
  EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, broken.data(), static_cast<DWORD>(broken.size())));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  InternetCloseHandle(r);
  InternetCloseHandle(c);
  InternetCloseHandle(s);
}

}  // namespace
