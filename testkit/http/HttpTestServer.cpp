#include "testkit/http/HttpTestServer.h"

#include "testkit/http/ListenInBackground.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testkit {

HttpTestServer::HttpTestServer() {
  // A kept-alive connection holds the server's stop for this long.
  server_.set_keep_alive_timeout(1);
}

HttpTestServer::~HttpTestServer() { Stop(); }

int HttpTestServer::Start() {
  // Binding comes before the thread starts, so the port is known and the listening socket exists
  // when Start returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("HttpTestServer: cannot bind");
  thread_ = ListenInBackground(server_);
  return port_;
}

void HttpTestServer::PostWholeBody(const std::string& pattern, BodyHandler handler) {
  server_.Post(pattern, [handler](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    std::string body;
    // The reader hands the body over in pieces; returning true asks for the next one, so the
    // handler runs only once, after the last piece.
    reader([&body](const char* data, size_t size) {
      body.append(data, size);
      return true;
    });
    handler(req, body, res);
  });
}

void HttpTestServer::Stop() {
  server_.stop();
  // The joinable test lets the destructor call this again after an explicit Stop, or without any
  // Start.
  if (thread_.joinable()) thread_.join();
}

namespace {

int ListenLocal(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    throw std::runtime_error("bind/listen");
  }
  // The port in addr was left 0, so the kernel chose one at bind; getsockname reads it back.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

RawTcpServer::RawTcpServer(Script script) : script_(std::move(script)) {
  listenFd_ = ListenLocal(port_);
  thread_ = std::thread([this] { Run(); });
}

RawTcpServer::~RawTcpServer() {
  // The order matters: the flag ends the accept loop and wakes scripts in WaitMs, and thread_ is
  // joined before the workers because Run still appends to workers_ until it ends.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  for (auto& w : workers_)
    if (w.joinable()) w.join();
  ::close(listenFd_);
}

void RawTcpServer::Run() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 20 ms limit lets the loop see stopping_ even when nobody connects.
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    workers_.emplace_back([this, fd] {
      script_(fd, *this);
      ::close(fd);
    });
  }
}

std::vector<std::string> RawTcpServer::Requests() const {
  std::lock_guard<std::mutex> lock(lock_);
  return requests_;
}

void RawTcpServer::RecordRequest(const std::string& head) {
  std::lock_guard<std::mutex> lock(lock_);
  requests_.push_back(head);
}

bool RawTcpServer::WaitMs(int ms) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (stopping_) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return stopping_;
}

std::string RawTcpServer::ReadHead(int fd) {
  std::string head;
  char c;
  // Reading one byte at a time leaves the body in the socket for ReadExactly. Ten silent seconds,
  // a closed connection or 65,536 bytes end the read early, with whatever came so far.
  while (head.size() < 65536) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    if (::recv(fd, &c, 1, 0) != 1) break;
    head += c;
    if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
  }
  return head;
}

std::string RawTcpServer::ReadExactly(int fd, std::size_t count) {
  std::string data;
  char buf[4096];
  while (data.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    ssize_t n = ::recv(fd, buf, std::min(sizeof buf, count - data.size()), 0);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

void RawTcpServer::SendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test process.
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

int UnusedPort() {
  int port = 0;
  int fd = ListenLocal(port);
  ::close(fd);
  return port;
}

}  // namespace testkit
