#pragma once
// One request and one reply per connection, each a single SOCK_SEQPACKET record.
#include <cstdint>

namespace plat::ui::xproc::wire {

constexpr std::uint32_t kMagic = 0x58575254;  // "TRWX"
constexpr std::uint32_t kMaxTitle = 512;      // UTF-8 bytes

enum class Op : std::uint32_t { Find = 1, Send, Post, Show, Foreground, Enable, Exists };
enum class Status : std::int32_t { Ok = 0, Refused = 1, NoWindow = 2, BadRequest = 3 };

struct Request {
  std::uint32_t magic;
  Op op;
  std::uint64_t hwnd;
  std::uint32_t msg;
  std::int32_t arg;  // show command, enable flag
  std::uint64_t wp;
  std::int64_t lp;
  std::uint32_t titleLength;
  char title[kMaxTitle];
};

struct Reply {
  std::uint32_t magic;
  Status status;
  std::int64_t result;
  std::uint64_t hwnd;
};

}  // namespace plat::ui::xproc::wire
