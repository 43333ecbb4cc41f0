#pragma once
// Small HTTP servers on 127.0.0.1 for tests, each on a port of its own, running on a
// background thread from construction to destruction.
//  HttpTestServer: a cpp-httplib server; register handlers on server() before Start().
//                  Code using httplib.h must be compiled with its pkg-config flags (link
//                  testkit_http): without them the classes' layout differs and it crashes.
//  RawTcpServer:   runs a script on each accepted socket, for answers no proper server
//                  gives (silence, a cut body, a malformed head, a proxy's view).
#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testkit {

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  httplib::Server& server() { return server_; }

  // A POST handler that gets the whole body whatever its type. cpp-httplib answers 413
  // itself to a form-encoded body over 8,192 bytes before any plain handler runs; the
  // service client's uploads are longer than that.
  using BodyHandler = std::function<void(const httplib::Request&, const std::string& body, httplib::Response&)>;
  void PostWholeBody(const std::string& pattern, BodyHandler handler);
  // Binds to a free port and starts serving; returns the port.
  int Start();
  void Stop();
  int port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

class RawTcpServer {
 public:
  // Called on a thread of its own with the connected socket, which is closed after it.
  using Script = std::function<void(int fd, RawTcpServer& self)>;

  explicit RawTcpServer(Script script);
  ~RawTcpServer();
  RawTcpServer(const RawTcpServer&) = delete;
  RawTcpServer& operator=(const RawTcpServer&) = delete;

  int port() const { return port_; }
  // Requests seen so far (their head up to the blank line), one per connection.
  std::vector<std::string> Requests() const;
  // Tells a script that waits on Stopping() to give up.
  bool Stopping() const { return stopping_; }

  // Helpers for scripts.
  static std::string ReadHead(int fd);  // up to and including the blank line
  static std::string ReadExactly(int fd, std::size_t count);
  static void SendAll(int fd, const std::string& data);

  // Waits until `ms` have passed or the server stops; true when it stopped.
  bool WaitMs(int ms) const;

  void RecordRequest(const std::string& head);

 private:
  void Run();

  Script script_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> workers_;
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
};

// Port of 127.0.0.1 that nothing listens on (bound, then released).
int UnusedPort();

}  // namespace testkit
