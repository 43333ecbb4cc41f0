#include "platform/win/String.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <vector>

namespace plat::detail {
namespace {

template <typename Ch>
bool IsDigit(Ch c) { return c >= '0' && c <= '9'; }

// Formats with the platform's printf family. vswprintf gives no size hint, so it
// grows its buffer until the text fits.
int Print(char* buffer, std::size_t size, const char* format, va_list args) {
  return std::vsnprintf(buffer, size, format, args);
}
int Print(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list args) {
  return std::vswprintf(buffer, size, format, args);
}

}  // namespace

template <typename Ch>
std::basic_string<Ch> TranslateFormat(const Ch* format) {
  constexpr bool kWide = std::is_same_v<Ch, wchar_t>;
  std::basic_string<Ch> out;
  if (!format) return out;
  for (const Ch* p = format; *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    out += *p++;
    if (*p == '%') {
      out += *p++;
      continue;
    }
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') out += *p++;
    while (IsDigit(*p) || *p == '*') out += *p++;
    if (*p == '.') {
      out += *p++;
      while (IsDigit(*p) || *p == '*') out += *p++;
    }
    // Length: MFC's h/l/w on texts name the character width explicitly; I64/I32 are sizes.
    enum { kDefault, kNarrow, kWideArg } width = kDefault;
    std::basic_string<Ch> length;
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      length = {Ch('l'), Ch('l')};
      p += 3;
    } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
      p += 3;
    } else if (p[0] == 'h' && (p[1] == 's' || p[1] == 'S' || p[1] == 'c' || p[1] == 'C')) {
      width = kNarrow;
      ++p;
    } else if ((p[0] == 'l' || p[0] == 'w') && (p[1] == 's' || p[1] == 'S' || p[1] == 'c' || p[1] == 'C')) {
      width = kWideArg;
      ++p;
    } else {
      while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'z' || *p == 'j' || *p == 't' || *p == 'q')
        length += *p++;
    }
    Ch conv = *p;
    if (!conv) break;
    ++p;
    if (conv == 's' || conv == 'S' || conv == 'c' || conv == 'C') {
      bool upper = conv == 'S' || conv == 'C';
      if (width == kDefault) width = (upper != kWide) ? kWideArg : kNarrow;
      if (width == kWideArg) out += Ch('l');
      out += (conv == 'S' || conv == 's') ? Ch('s') : Ch('c');
      continue;
    }
    out += length;
    out += conv;
  }
  return out;
}

template <typename Ch>
std::basic_string<Ch> FormatV(const Ch* format, va_list args) {
  std::basic_string<Ch> translated = TranslateFormat(format);
  std::vector<Ch> buffer(256);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    int n = Print(buffer.data(), buffer.size(), translated.c_str(), copy);
    va_end(copy);
    if (n >= 0 && static_cast<std::size_t>(n) < buffer.size()) return std::basic_string<Ch>(buffer.data(), n);
    if (n >= 0)
      buffer.resize(static_cast<std::size_t>(n) + 1);
    else if (buffer.size() < (std::size_t{1} << 26))
      buffer.resize(buffer.size() * 4);
    else
      return {};  // a wide conversion that cannot be printed (an unconvertible %s)
  }
}

template std::basic_string<char> TranslateFormat(const char*);
template std::basic_string<wchar_t> TranslateFormat(const wchar_t*);
template std::basic_string<char> FormatV(const char*, va_list);
template std::basic_string<wchar_t> FormatV(const wchar_t*, va_list);

}  // namespace plat::detail

namespace {
// Case folding of ASCII letters only for narrow (GBK) text: trail bytes of double-byte
// characters fall in the ASCII letter range and must not change.
char Upper(char c, std::size_t) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c, std::size_t) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
wchar_t Upper(wchar_t c, std::size_t) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))); }
wchar_t Lower(wchar_t c, std::size_t) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

template <typename Ch, typename F>
void MapChars(std::basic_string<Ch>& s, F f) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if constexpr (std::is_same_v<Ch, char>) {
      auto lead = static_cast<unsigned char>(s[i]);
      if (lead >= 0x81 && lead <= 0xFE && i + 1 < s.size()) {
        ++i;  // a double-byte character stays as it is
        continue;
      }
    }
    s[i] = f(s[i], i);
  }
}
}  // namespace

template <typename Ch>
const Ch* CStringT<Ch>::Whitespace() {
  static const Ch set[] = {' ', '\t', '\r', '\n', '\v', '\f', 0};
  return set;
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::Tokenize(const Ch* delimiters, int& start) const {
  if (start < 0 || start >= GetLength() || !delimiters) {
    start = -1;
    return CStringT();
  }
  std::size_t first = s_.find_first_not_of(delimiters, static_cast<std::size_t>(start));
  if (first == String::npos) {
    start = -1;
    return CStringT();
  }
  std::size_t end = s_.find_first_of(delimiters, first);
  if (end == String::npos) end = s_.size();
  start = static_cast<int>(std::min(end + 1, s_.size()));
  return CStringT(s_.substr(first, end - first));
}

template <typename Ch>
int CStringT<Ch>::Replace(Ch from, Ch to) {
  int count = 0;
  for (Ch& c : s_)
    if (c == from) c = to, ++count;
  return count;
}

template <typename Ch>
int CStringT<Ch>::Replace(const Ch* from, const Ch* to) {
  if (!from || !*from) return 0;
  String needle(from), replacement(to ? to : EmptyText());
  int count = 0;
  for (std::size_t pos = s_.find(needle); pos != String::npos; pos = s_.find(needle, pos + replacement.size())) {
    s_.replace(pos, needle.size(), replacement);
    ++count;
  }
  return count;
}

template <typename Ch>
int CStringT<Ch>::Remove(Ch c) {
  auto end = std::remove(s_.begin(), s_.end(), c);
  int count = static_cast<int>(s_.end() - end);
  s_.erase(end, s_.end());
  return count;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::MakeUpper() {
  MapChars(s_, [](Ch c, std::size_t i) { return Upper(c, i); });
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::MakeLower() {
  MapChars(s_, [](Ch c, std::size_t i) { return Lower(c, i); });
  return *this;
}

template <typename Ch>
int CStringT<Ch>::CompareNoCase(const Ch* other) const {
  CStringT a(*this), b(other);
  a.MakeLower();
  b.MakeLower();
  return a.Compare(b.GetString());
}

template class CStringT<char>;
template class CStringT<wchar_t>;
