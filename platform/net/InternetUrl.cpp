#include "platform/net/InternetUrl.h"

#include <algorithm>
#include <cctype>

namespace plat::net {

UrlError ParseUrl(const std::string& url, ParsedUrl& out) {
  out = ParsedUrl{};
  auto sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return UrlError::UnknownScheme;
  std::string scheme = url.substr(0, sep);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") return UrlError::UnknownScheme;
  out.scheme = scheme;
  out.secure = scheme == "https";

  std::string rest = url.substr(sep + 3);
  auto pathStart = rest.find_first_of("/?");
  std::string authority = rest.substr(0, pathStart);
  std::string tail = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);

  auto at = authority.rfind('@');
  if (at != std::string::npos) {
    std::string userInfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    auto colon = userInfo.find(':');
    out.user = userInfo.substr(0, colon);
    if (colon != std::string::npos) out.password = userInfo.substr(colon + 1);
  }

  std::string portText;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) return UrlError::Invalid;
    out.host = authority.substr(1, close - 1);
    std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return UrlError::Invalid;
      portText = after.substr(1);
    }
  } else {
    auto colon = authority.rfind(':');
    out.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  if (out.host.empty()) return UrlError::Invalid;
  if (out.host.find_first_of(" \t\r\n/\\") != std::string::npos) return UrlError::Invalid;

  if (portText.empty()) {
    out.port = out.secure ? 443 : 80;
  } else {
    if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), [](unsigned char c) { return std::isdigit(c); }))
      return UrlError::Invalid;
    unsigned long port = std::stoul(portText);
    if (port == 0 || port > 65535) return UrlError::Invalid;
    out.port = static_cast<std::uint16_t>(port);
  }

  auto query = tail.find('?');
  out.path = tail.substr(0, query);
  if (query != std::string::npos) out.extra = tail.substr(query);
  if (out.path.empty()) out.path = '/';
  return UrlError::None;
}

}  // namespace plat::net
