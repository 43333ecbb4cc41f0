#include "AnswerLength.h"

#include <atomic>
#include <cctype>

namespace svc {
namespace {

using ParseHeader = int (*)(struct soap*, const char*, const char*);

// The engine's own header parser, the same function for every context.
std::atomic<ParseHeader> g_engineParseHeader{nullptr};

// The key is matched as the engine matches it, where '-' stands for any character: a head
// "Content/Length" sets the engine's length as "Content-Length" does.
int ParseHeaderWithinBounds(struct soap* s, const char* key, const char* value) {
  if (key && ::soap_tag_cmp(key, "Content-Length") == 0 && !AnswerLengthWithinBounds(value)) return SOAP_LENGTH;
  return g_engineParseHeader.load()(s, key, value);
}

}  // namespace

bool AnswerLengthWithinBounds(const char* value) {
  if (!value) return false;
  const char* at = value;
  while (*at == ' ' || *at == '\t') ++at;
  if (!std::isdigit(static_cast<unsigned char>(*at))) return false;
  std::uint64_t length = 0;
  for (; std::isdigit(static_cast<unsigned char>(*at)); ++at) {
    length = length * 10 + static_cast<std::uint64_t>(*at - '0');
    if (length > kMaxAnswerBytes) return false;
  }
  while (*at == ' ' || *at == '\t') ++at;
  return *at == '\0';
}

void LimitAnswerLength(struct soap* s) {
  s->recv_maxlength = kMaxAnswerBytes;
  if (s->fparsehdr == &ParseHeaderWithinBounds) return;
  ParseHeader expected = nullptr;
  g_engineParseHeader.compare_exchange_strong(expected, s->fparsehdr);
  s->fparsehdr = &ParseHeaderWithinBounds;
}

}  // namespace svc
