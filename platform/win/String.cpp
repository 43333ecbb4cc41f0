/*
 * Expands printf-style formats in MFC's dialect and holds the larger CStringT operations for both
 * character widths. FormatV walks the format once, reads each argument in the type its conversion
 * asks for, and rebuilds a plain conversion that PrintOne hands to the C library. Text arguments
 * first pass through Widen to reach the output's width and through Cut to apply the precision. The
 * string members further down edit the basic_string inside the object, with case changes going
 * through MapChars so that GBK pairs stay whole. Explicit instantiations for char and wchar_t
 * supply the code that String.h only declares.
 */
#include "platform/win/String.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

namespace plat::detail {
namespace {

template <typename Ch>
bool IsDigit(Ch c) { return c >= '0' && c <= '9'; }

int PrintV(char* buffer, std::size_t size, const char* format, va_list args) {
  return std::vsnprintf(buffer, size, format, args);
}
int PrintV(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list args) {
  return std::vswprintf(buffer, size, format, args);
}

// Formats one conversion with one value. vswprintf gives no size hint, so the buffer
// grows until the text fits (bounded: a failing conversion ends with nothing).
template <typename Ch>
std::basic_string<Ch> PrintOne(const Ch* conversion, ...) {
  std::vector<Ch> buffer(128);
  while (buffer.size() <= (std::size_t{1} << 24)) {
    va_list args;
    // Started afresh on every pass, because printing uses up the argument list.
    va_start(args, conversion);
    int n = PrintV(buffer.data(), buffer.size(), conversion, args);
    va_end(args);
    if (n >= 0 && static_cast<std::size_t>(n) < buffer.size()) return std::basic_string<Ch>(buffer.data(), n);
    // A narrow text of 300 characters reports 300, so the buffer becomes 301 and the second pass
    // fits. The wide call reports only a negative number, so the size goes 128, 512, 2048 and so
    // on, with 8388608 the last one tried.
    buffer.resize(n >= 0 ? static_cast<std::size_t>(n) + 1 : buffer.size() * 4);
  }
  return {};
}

template <typename Ch>
std::basic_string<Ch> Widen(const char* text) {
  if constexpr (std::is_same_v<Ch, char>) return text; else return GbkToWide(text);
}
template <typename Ch>
std::basic_string<Ch> Widen(const wchar_t* text) {
  if constexpr (std::is_same_v<Ch, wchar_t>) return text; else return WideToGbk(text);
}

// A text argument cut to `precision` characters of the result; GBK text is never cut
// inside a double-byte character.
template <typename Ch>
std::basic_string<Ch> Cut(std::basic_string<Ch> text, long precision) {
  // A negative precision means no limit, and one at or past the text's length changes nothing.
  if (precision < 0 || static_cast<std::size_t>(precision) >= text.size()) return text;
  if constexpr (std::is_same_v<Ch, char>)
    return text.substr(0, GbkPrefixLength(text, static_cast<std::size_t>(precision)));
  else
    return text.substr(0, static_cast<std::size_t>(precision));
}

template <typename Ch>
std::basic_string<Ch> Ascii(const char* text) {
  return std::basic_string<Ch>(text, text + std::char_traits<char>::length(text));
}

}  // namespace

// MFC's printf dialect on this platform's printf, one conversion at a time. Texts of
// the other width (%S, %hs, %ls, %C ...) are converted through the code page here, not
// through the C library's locale (which is plain ASCII: no process-wide setlocale).
// "%n" is consumed and never written through.
template <typename Ch>
std::basic_string<Ch> FormatV(const Ch* format, va_list input) {
  constexpr bool kWide = std::is_same_v<Ch, wchar_t>;
  std::basic_string<Ch> out;
  if (!format) return out;
  va_list args;
  // Arguments are read from a copy, so the caller's list is not advanced and the caller still ends
  // it itself.
  va_copy(args, input);
  for (const Ch* p = format; *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    // Kept at the percent sign so that an unknown or unfinished conversion can be copied out
    // unchanged.
    const Ch* start = p++;
    if (*p == '%') {
      out += *p++;
      continue;
    }
    std::basic_string<Ch> flags;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') flags += *p++;
    long width = -1, precision = -1;
    if (*p == '*') {
      width = va_arg(args, int);
      // A negative starred width means left alignment: -8 becomes the flag "-" and the width 8.
      if (width < 0) flags += Ch('-'), width = -width;
      ++p;
    } else {
      // -1 stands for no width given. The cap of 1048576 is applied at each digit, so a long run
      // of digits cannot overflow the sum.
      for (width = IsDigit(*p) ? 0 : -1; IsDigit(*p); ++p) width = std::min(width * 10 + (*p - '0'), 1L << 20);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        // A negative starred precision counts as none, since both numberHead and Cut act only on
        // values from 0 up.
        precision = va_arg(args, int);
        ++p;
      } else {
        // A dot with no digits after it means precision 0, as in "%.f".
        for (precision = 0; IsDigit(*p); ++p) precision = std::min(precision * 10 + (*p - '0'), 1L << 20);
      }
    }
    enum { kNone, kShort, kChar, kLong, kLongLong, kSize, kMax, kPtrdiff, kLongDouble, kNarrowText, kWideText } length = kNone;
    // Longer prefixes must be tested before their first letters: with "I" tried first, "%I64d"
    // would be taken as a size prefix followed by the conversion "6". I32 leaves the length at
    // kNone, so a plain int is read.
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') length = kLongLong, p += 3;
    else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') p += 3;
    else if (p[0] == 'h' && p[1] == 'h') length = kChar, p += 2;
    else if (p[0] == 'l' && p[1] == 'l') length = kLongLong, p += 2;
    else if (*p == 'h') length = kShort, ++p;
    else if (*p == 'l') length = kLong, ++p;
    else if (*p == 'w') length = kWideText, ++p;
    else if (*p == 'z' || *p == 'I') length = kSize, ++p;
    else if (*p == 'j') length = kMax, ++p;
    else if (*p == 't') length = kPtrdiff, ++p;
    else if (*p == 'L') length = kLongDouble, ++p;
    Ch conversion = *p;
    // The format ended inside a conversion, so "50%" comes out as "50%" and no argument is read
    // for it.
    if (!conversion) {
      out.append(start, p);
      break;
    }
    ++p;

    std::basic_string<Ch> head = Ascii<Ch>("%") + flags;
    if (width >= 0) head += Ascii<Ch>(std::to_string(width).c_str());
    // head carries flags and width, numberHead the precision as well. Texts use head because Cut
    // has already applied their precision; repeating it could let the C library cut again.
    std::basic_string<Ch> numberHead = head;
    if (precision >= 0) numberHead += Ascii<Ch>(("." + std::to_string(precision)).c_str());
    // A text in our width, padded by the C library with no conversion of its own.
    auto padded = [&](const std::basic_string<Ch>& text) {
      out += PrintOne((head + Ascii<Ch>(kWide ? "ls" : "s")).c_str(), text.c_str());
    };

    switch (conversion) {
      case 'd':
      case 'i': {
        // The type read here must match what the caller passed, or later arguments go out of step.
        // Afterwards the value is held as long long, so one "ll" conversion prints all lengths.
        long long value = length == kLongLong || length == kMax  ? va_arg(args, long long)
                          : length == kLong || length == kSize || length == kPtrdiff ? va_arg(args, long)
                                                                                       : va_arg(args, int);
        // Small types arrive promoted to int and are narrowed back here: "%hd" with 65535 prints
        // -1.
        if (length == kShort) value = static_cast<short>(value);
        if (length == kChar) value = static_cast<signed char>(value);
        out += PrintOne((numberHead + Ascii<Ch>("ll") + conversion).c_str(), value);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        // Reading as unsigned avoids sign extension when the value is widened: an int -1 under
        // "%x" prints ffffffff, eight digits and not sixteen.
        unsigned long long value = length == kLongLong || length == kMax ? va_arg(args, unsigned long long)
                                   : length == kLong || length == kSize || length == kPtrdiff
                                       ? va_arg(args, unsigned long)
                                       : va_arg(args, unsigned int);
        if (length == kShort) value = static_cast<unsigned short>(value);
        if (length == kChar) value = static_cast<unsigned char>(value);
        out += PrintOne((numberHead + Ascii<Ch>("ll") + conversion).c_str(), value);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        // A float argument arrives as double, so only the L prefix needs a different read.
        if (length == kLongDouble)
          out += PrintOne((numberHead + Ch('L') + conversion).c_str(), va_arg(args, long double));
        else
          out += PrintOne((numberHead + conversion).c_str(), va_arg(args, double));
        break;
      case 'p': out += PrintOne((head + conversion).c_str(), va_arg(args, void*)); break;
      case 'c':
      case 'C': {
        // Plain %c is the format's own width, %C the other one; h and l/w say it outright.
        bool wideArg = length == kLong || length == kWideText ? true : length == kShort ? false : (conversion == 'C') != kWide;
        // Characters passed through "..." arrive as int, whichever width they had.
        int value = va_arg(args, int);
        if (wideArg) {
          wchar_t c[2] = {static_cast<wchar_t>(value), 0};
          padded(Widen<Ch>(c));
        } else {
          char c[2] = {static_cast<char>(value), 0};
          padded(Widen<Ch>(c));
        }
        break;
      }
      case 's':
      case 'S': {
        // In a wide format "s" gives false != true, so the argument is wide, and "S" gives true !=
        // true, so it is narrow. In a narrow format both results flip.
        bool wideArg = length == kLong || length == kWideText ? true : length == kShort ? false : (conversion == 'S') != kWide;
        const void* text = va_arg(args, const void*);
        // A null pointer prints as a marker that obeys the precision like other text: "%.3s" gives
        // "(nu".
        std::basic_string<Ch> value = !text    ? Ascii<Ch>("(null)")
                                      : wideArg ? Widen<Ch>(static_cast<const wchar_t*>(text))
                                                : Widen<Ch>(static_cast<const char*>(text));
        padded(Cut(std::move(value), precision));
        break;
      }
      // Taking the pointer off the list keeps the conversions after it on their own arguments.
      case 'n': va_arg(args, void*); break;
      default: out.append(start, p);  // not a conversion: kept as written
    }
  }
  va_end(args);
  return out;
}

// The template's body is visible only in this source file, so both widths are instantiated here
// for callers that see just the declaration.
template std::basic_string<char> FormatV(const char*, va_list);
template std::basic_string<wchar_t> FormatV(const wchar_t*, va_list);

}  // namespace plat::detail

namespace {
// Case folding of ASCII letters only for narrow (GBK) text: trail bytes of double-byte
// characters fall in the ASCII letter range and must not change.
char Upper(char c, std::size_t) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c, std::size_t) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Wide letters follow the C library's current locale, unlike the fixed ASCII ranges of the narrow
// versions.
wchar_t Upper(wchar_t c, std::size_t) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))); }
wchar_t Lower(wchar_t c, std::size_t) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

template <typename Ch, typename F>
void MapChars(std::basic_string<Ch>& s, F f) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if constexpr (std::is_same_v<Ch, char>) {
      auto lead = static_cast<unsigned char>(s[i]);
      // For the bytes 0x81 0x61 the second one looks like "a" but is skipped as a trail byte. A
      // lead byte at the very end has no partner and goes to f, which leaves non-ASCII bytes
      // alone.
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

// On "a,,b" with "," the calls return "a" with start 2, then "b" with start 4, then an empty
// string with start -1. Empty fields are skipped, so an empty result always means the end, and
// callers should test start only after using the token.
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
  // Steps over the delimiter but not past the text's end; the next call then turns a start equal
  // to the length into -1.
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
  // Copies are taken because either pointer may point into this string, whose buffer the loop
  // changes. A null replacement deletes the matches.
  String needle(from), replacement(to ? to : EmptyText());
  int count = 0;
  // The search resumes behind the inserted text, so replacing "a" with "aa" ends instead of
  // matching its own output.
  for (std::size_t pos = s_.find(needle); pos != String::npos; pos = s_.find(needle, pos + replacement.size())) {
    s_.replace(pos, needle.size(), replacement);
    ++count;
  }
  return count;
}

template <typename Ch>
int CStringT<Ch>::Remove(Ch c) {
  // std::remove moves the kept characters forward and returns their new end; the leftover tail
  // gives the count and is then erased.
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
  // Works on lowered copies, so neither operand changes, and a null other compares as an empty
  // string.
  CStringT a(*this), b(other);
  a.MakeLower();
  b.MakeLower();
  return a.Compare(b.GetString());
}

template class CStringT<char>;
template class CStringT<wchar_t>;
