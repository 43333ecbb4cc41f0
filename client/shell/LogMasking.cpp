#include "LogMasking.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr char kMask[] = "***";
// Known values shorter than this are too common to replace everywhere.
constexpr std::size_t kShortestKnownSecret = 4;

const char* const kSecretKeys[] = {"accesstoken", "access_token", "password", "passwd", "token", "pwd"};

// Bytes of the character at `i`: two for a GBK lead byte with its trail byte, else one.
// A lead byte before a byte that cannot trail (a line end, say) stands alone.
std::size_t CharLength(const std::string& text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x81 || lead > 0xFE || i + 1 >= text.size()) return 1;
  const auto trail = static_cast<unsigned char>(text[i + 1]);
  return trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
}

bool StartsWithKey(const std::string& text, std::size_t at, const char* key) {
  const std::size_t n = std::strlen(key);
  if (at + n > text.size()) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != key[i]) return false;
  return true;
}

bool IsKeyChar(unsigned char c) { return std::isalnum(c) || c == '_'; }

bool EndsValue(char c) { return std::strchr("\"'<&,;]}) \t\r\n", c) != nullptr || c == '\0'; }

// The word holding the key at `at` is the name of a closing tag ("</token>"), which
// ends a value and never starts one.
bool InClosingTag(const std::string& text, std::size_t at) {
  std::size_t start = at;
  while (start > 0 && IsKeyChar(static_cast<unsigned char>(text[start - 1]))) --start;
  return start >= 2 && text[start - 1] == '/' && text[start - 2] == '<';
}

// Where the value of a key at `at` of length `n` begins (after the separator and any
// quotes or brackets), or npos when no separator follows the key word.
std::size_t ValueStart(const std::string& text, std::size_t at, std::size_t n) {
  std::size_t i = at + n;
  // A key ends a word ("tokens" is none); what comes before it may be a prefix
  // ("m_szAccessToken"), since masking too much is harmless.
  if (i < text.size() && IsKeyChar(static_cast<unsigned char>(text[i]))) return std::string::npos;
  if (InClosingTag(text, at)) return std::string::npos;
  while (i < text.size() && (text[i] == '"' || text[i] == '\'' || text[i] == ' ' || text[i] == '\t')) ++i;
  if (i >= text.size() || (text[i] != '=' && text[i] != ':' && text[i] != '>')) return std::string::npos;
  ++i;
  while (i < text.size() && (text[i] == ' ' || text[i] == '"' || text[i] == '\'' || text[i] == '[' || text[i] == '\t'))
    ++i;
  return i;
}

// A key with a value of its own starts at `at`.
bool KeyedValueAt(const std::string& text, std::size_t at) {
  for (const char* key : kSecretKeys) {
    if (!StartsWithKey(text, at, key)) continue;
    const std::size_t begin = ValueStart(text, at, std::strlen(key));
    if (begin < text.size() && !EndsValue(text[begin])) return true;
  }
  return false;
}

// The value after a key at `at` of length `n`: its start and end, when a separator
// follows the key. The value ends where another key with a value of its own begins, so
// that one's value is masked too ("token=abc/pwd = x"); where such a key stands in the
// value's place ("pwd: password = x"), this key has none.
bool ValueAfterKey(const std::string& text, std::size_t at, std::size_t n, std::size_t* begin, std::size_t* end) {
  const std::size_t i = ValueStart(text, at, n);
  if (i == std::string::npos) return false;
  std::size_t j = i;
  while (j < text.size() && !EndsValue(text[j]) && !KeyedValueAt(text, j)) j += CharLength(text, j);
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
    if (CharLength(text, i) == 2) {  // a trail byte can look like a letter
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

// Every known value, until none is left: a mask put in may join the text around it into
// another known value. Each replacement shortens the text, so this ends.
void MaskKnownValues(std::string& text, const std::vector<std::string>& secrets) {
  for (bool replaced = true; replaced;) {
    replaced = false;
    for (const std::string& secret : secrets) {
      if (secret.size() < kShortestKnownSecret) continue;
      for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + sizeof kMask - 1)) {
        text.replace(at, secret.size(), kMask);
        replaced = true;
      }
    }
  }
}

}  // namespace

void MaskSecrets(std::string& text, const std::vector<std::string>& knownSecrets) {
  // Known values first, so each is masked whole; then the keyed values; then the known
  // ones again, since a mask put in may complete one. A known value masked inside a keyed
  // mask leaves a new value behind, so all of it runs again until nothing changes. A round
  // that changes the text removes characters other than '*' or turns a value of one or
  // two stars into the mask, so the rounds end.
  for (std::string before; before != text;) {
    before = text;
    MaskKnownValues(text, knownSecrets);
    MaskKeyedValues(text);
    MaskKnownValues(text, knownSecrets);
  }
}
