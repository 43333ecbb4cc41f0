#pragma once
// Splitting "scheme://user:password@host:port/path?extra" the way the internet API does.
#include <cstdint>
#include <string>

namespace plat::net {

struct ParsedUrl {
  std::string scheme;  // lower case: "http" or "https"
  bool secure = false;
  std::string user;
  std::string password;
  std::string host;
  std::uint16_t port = 0;  // the scheme's default when the URL names none
  std::string path;        // from the first "/" up to "?" ("/" when empty)
  std::string extra;       // from "?" on (with the "?"), or empty
};

enum class UrlError { None, UnknownScheme, Invalid };

UrlError ParseUrl(const std::string& url, ParsedUrl& out);

}  // namespace plat::net
