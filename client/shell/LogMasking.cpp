#include "LogMasking.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr char kMask[] = "***";
// Known values shorter than this are too common to replace everywhere.
constexpr std::size_t kShortestKnownSecret = 4;

const char* const kSecretKeys[] = {"accesstoken", "access_token", "password", "passwd", "token", "pwd"};

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

bool StartsWithKey(const std::string& text, std::size_t at, const char* key) {
  const std::size_t n = std::strlen(key);
  if (at + n > text.size()) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != key[i]) return false;
  return true;
}

bool IsKeyChar(unsigned char c) { return std::isalnum(c) || c == '_'; }

bool EndsValue(char c) { return std::strchr("\"'<&,;]}) \t\r\n", c) != nullptr || c == '\0'; }

// The value after a key at `at` of length `n`: its start and end, when a separator
// follows the key.
bool ValueAfterKey(const std::string& text, std::size_t at, std::size_t n, std::size_t* begin, std::size_t* end) {
  std::size_t i = at + n;
  // A key ends a word ("tokens" is none); what comes before it may be a prefix
  // ("m_szAccessToken"), since masking too much is harmless.
  if (i < text.size() && IsKeyChar(static_cast<unsigned char>(text[i]))) return false;
  while (i < text.size() && (text[i] == '"' || text[i] == '\'' || text[i] == ' ' || text[i] == '\t')) ++i;
  if (i >= text.size() || (text[i] != '=' && text[i] != ':' && text[i] != '>')) return false;
  ++i;
  while (i < text.size() && (text[i] == ' ' || text[i] == '"' || text[i] == '\'' || text[i] == '[' || text[i] == '\t'))
    ++i;
  std::size_t j = i;
  while (j < text.size() && !EndsValue(text[j])) j += IsGbkLead(static_cast<unsigned char>(text[j])) ? 2 : 1;
  j = std::min(j, text.size());
  if (j == i) return false;
  *begin = i;
  *end = j;
  return true;
}

void MaskKeyedValues(std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsGbkLead(c) && i + 1 < text.size()) {  // a trail byte can look like a letter
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    bool masked = false;
    for (const char* key : kSecretKeys) {
      std::size_t begin = 0, end = 0;
      if (StartsWithKey(text, i, key) && ValueAfterKey(text, i, std::strlen(key), &begin, &end)) {
        out.append(text, i, begin - i);
        out += kMask;
        i = end;
        masked = true;
        break;
      }
    }
    if (!masked) out += text[i++];
  }
  text.swap(out);
}

void MaskKnownValue(std::string& text, const std::string& secret) {
  if (secret.size() < kShortestKnownSecret) return;
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + sizeof kMask - 1))
    text.replace(at, secret.size(), kMask);
}

}  // namespace

void MaskSecrets(std::string& text, const std::vector<std::string>& knownSecrets) {
  for (const std::string& secret : knownSecrets) MaskKnownValue(text, secret);
  MaskKeyedValues(text);
}
