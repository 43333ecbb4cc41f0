/*
 * Wraps one std::basic_string in an interface that counts in int, accepts null text in most places
 * and converts between widths on construction and assignment. Short members are defined inline,
 * while tokenizing, replacing and case mapping are instantiated in String.cpp. Format turns its
 * typed arguments into scalars with FormatArg, sends them through the variadic FormatRaw, and ends
 * in plat::detail::FormatV, which builds the text. CTextConversion at the end is separate from the
 * string class: it converts once in its constructor and then lends out pointers to its own copy.
 */
#pragma once
// CString (wide), CStringA (GBK bytes) and CStringW: the MFC-shaped string the system's
// code uses, over std::basic_string. Narrow/wide conversions go through the ANSI code
// page (GBK). Format takes MFC's conversions: in a wide format "%s" is a wide text and
// "%S"/"%hs" a narrow one (and the reverse in a narrow format); CString arguments may be
// passed as they are.
#include <algorithm>
#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/win/CodePage.h"
#include "platform/win/Types.h"

// Declared ahead of its definition because FormatArg below has to name both string types.
template <typename Ch>
class CStringT;
using CStringW = CStringT<wchar_t>;
using CStringA = CStringT<char>;
using CString = CStringW;

namespace plat::detail {
// The direction is chosen at compile time from the two character types. Taking a view lets callers
// pass a counted text that has no terminating null.
template <typename To, typename From>
std::basic_string<To> ConvertText(std::basic_string_view<From> text) {
  if constexpr (std::is_same_v<To, From>)
    return std::basic_string<To>(text);
  else if constexpr (std::is_same_v<To, wchar_t>)
    return GbkToWide(text);
  else
    return WideToGbk(text);
}

// MFC's printf dialect (%s, %S, %hs, %ls, %I64d ...); see String.cpp.
template <typename Ch>
std::basic_string<Ch> FormatV(const Ch* format, va_list args);

// CString arguments travel as their text pointer; arrays decay to pointers.
template <typename T>
auto FormatArg(const T& value) {
  if constexpr (std::is_same_v<T, CStringT<char>> || std::is_same_v<T, CStringT<wchar_t>>) {
    // Class objects must not travel through "...", so the text pointer goes instead. It stays
    // valid because the caller's string outlives the Format call.
    return value.GetString();
  } else {
    // Stops a std::string or other class object at compile time, before it could reach the untyped
    // argument list.
    static_assert(std::is_scalar_v<std::decay_t<T>>, "Format takes numbers, pointers and CStrings");
    return value;
  }
}
}  // namespace plat::detail

// All state is the one string s_. Lengths and indexes count units of Ch, so in a CStringA a
// double-byte GBK character counts as two.
template <typename Ch>
class CStringT {
 public:
  using XCHAR = Ch;
  using PCXSTR = const Ch*;
  using YCHAR = std::conditional_t<std::is_same_v<Ch, char>, wchar_t, char>;
  using String = std::basic_string<Ch>;

  CStringT() = default;
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT(const Ch* text) : s_(text ? text : EmptyText()) {}
  // Takes exactly length characters without looking for a null, so the text must have that many. A
  // length of zero or less gives an empty string.
  CStringT(const Ch* text, int length) : s_(text ? String(text, length > 0 ? length : 0) : String()) {}
  CStringT(Ch c, int repeat = 1) : s_(repeat > 0 ? repeat : 0, c) {}
  CStringT(const YCHAR* text) : s_(text ? plat::detail::ConvertText<Ch, YCHAR>(text) : String()) {}
  CStringT(const YCHAR* text, int length)
      : s_(text && length > 0 ? plat::detail::ConvertText<Ch, YCHAR>({text, static_cast<std::size_t>(length)}) : String()) {}
  // Converts the whole view, nulls inside the text included, whereas the pointer constructors stop
  // at the first null.
  CStringT(const CStringT<YCHAR>& other) : s_(plat::detail::ConvertText<Ch, YCHAR>(other.View())) {}
  CStringT(const String& text) : s_(text) {}
  CStringT(std::basic_string_view<Ch> text) : s_(text) {}
  // Bytes of a record field: unsigned char texts are GBK like char.
  CStringT(const unsigned char* text) : CStringT(reinterpret_cast<const char*>(text)) {}

  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;
  CStringT& operator=(const Ch* text) { s_ = text ? text : EmptyText(); return *this; }
  CStringT& operator=(const YCHAR* text) { return *this = CStringT(text); }
  CStringT& operator=(const CStringT<YCHAR>& other) { return *this = CStringT(other); }
  CStringT& operator=(Ch c) { s_.assign(1, c); return *this; }

  // The pointer belongs to this string and is valid only until the string is changed or destroyed.
  operator const Ch*() const { return s_.c_str(); }
  const Ch* GetString() const { return s_.c_str(); }
  std::basic_string_view<Ch> View() const { return s_; }
  const String& Std() const { return s_; }

  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // An index outside the text throws std::out_of_range. That covers the length itself and negative
  // values, which turn into huge unsigned ones.
  Ch GetAt(int i) const { return s_.at(static_cast<std::size_t>(i)); }
  void SetAt(int i, Ch c) { s_.at(static_cast<std::size_t>(i)) = c; }
  Ch operator[](int i) const { return GetAt(i); }

  // Returns room for at least minLength characters plus a null; ReleaseBuffer(-1)
  // then takes the length up to the first null.
  Ch* GetBuffer(int minLength = 0) {
    // Growing fills with nulls: GetBuffer(10) on "ab" makes the length 10 until ReleaseBuffer()
    // finds the first null and restores 2. Call ReleaseBuffer before using the string again.
    if (minLength > GetLength()) s_.resize(static_cast<std::size_t>(minLength));
    return s_.data();
  }
  Ch* GetBufferSetLength(int length) {
    s_.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return s_.data();
  }
  void ReleaseBuffer(int newLength = -1) {
    // The result is capped at the current size, so releasing can shorten the text but never
    // lengthen it.
    std::size_t n = newLength < 0 ? std::char_traits<Ch>::length(s_.c_str()) : static_cast<std::size_t>(newLength);
    s_.resize(std::min(n, s_.size()));
  }
  void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }

  template <typename... Args>
  void Format(const Ch* format, const Args&... args) {
    // The new text is complete before s_ is replaced, so the string may be one of its own
    // arguments.
    FormatRaw(format, plat::detail::FormatArg(args)...);
  }
  template <typename... Args>
  void AppendFormat(const Ch* format, const Args&... args) {
    // Formatted aside first, so this string can also serve as an argument here.
    CStringT more;
    more.Format(format, args...);
    s_ += more.s_;
  }
  void FormatV(const Ch* format, va_list args) { s_ = plat::detail::FormatV(format, args); }
  void AppendFormatV(const Ch* format, va_list args) { s_ += plat::detail::FormatV(format, args); }

  int Find(Ch c, int start = 0) const { return Pos(start < 0 ? String::npos : s_.find(c, static_cast<std::size_t>(start))); }
  int Find(const Ch* sub, int start = 0) const {
    // A start equal to the length is allowed, so an empty sub is found there; anything beyond
    // returns -1.
    if (!sub || start < 0 || start > GetLength()) return -1;
    return Pos(s_.find(sub, static_cast<std::size_t>(start)));
  }
  int ReverseFind(Ch c) const { return Pos(s_.rfind(c)); }
  int FindOneOf(const Ch* set) const { return set ? Pos(s_.find_first_of(set)) : -1; }

  CStringT Mid(int first) const { return Mid(first, GetLength()); }
  CStringT Mid(int first, int count) const {
    // A negative first moves to 0 without shortening count: Mid(-2, 3) of "abcdef" is "abc". A
    // count running past the end is cut by substr.
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    if (first >= GetLength()) return CStringT();
    return CStringT(s_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
  }
  CStringT Left(int count) const { return Mid(0, count); }
  CStringT Right(int count) const {
    if (count <= 0) return CStringT();
    // Right(2) of "abcdef" becomes Mid(4, 2), which is "ef".
    return count >= GetLength() ? *this : Mid(GetLength() - count, count);
  }
  // With no character outside the set, Pos falls back to the length and the whole text is
  // returned. "123ab" with the set "123" stops at 3 and gives "123". A null or empty set gives an
  // empty result.
  CStringT SpanIncluding(const Ch* set) const { return Left(Pos(s_.find_first_not_of(set ? set : EmptyText()), GetLength())); }
  CStringT SpanExcluding(const Ch* set) const { return Left(Pos(s_.find_first_of(set ? set : EmptyText()), GetLength())); }
  // Next token after *start, skipping leading delimiters; *start becomes -1 at the end.
  CStringT Tokenize(const Ch* delimiters, int& start) const;

  int Replace(Ch from, Ch to);
  int Replace(const Ch* from, const Ch* to);
  int Remove(Ch c);
  int Insert(int index, Ch c) { return Insert(index, CStringT(c).GetString()); }
  int Insert(int index, const Ch* text) {
    // Positions out of range are pulled to the nearest end, so a too large index appends.
    index = std::clamp(index, 0, GetLength());
    s_.insert(static_cast<std::size_t>(index), text ? text : EmptyText());
    return GetLength();
  }
  int Delete(int index, int count = 1) {
    // An index outside the text leaves it unchanged, and a count past the end erases up to the
    // end.
    if (index >= 0 && index < GetLength() && count > 0) s_.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
    return GetLength();
  }

  // The comma runs both trims and returns the second one's reference. Trimming the right side
  // first leaves fewer characters to shift on the left.
  CStringT& Trim() { return TrimRight(), TrimLeft(); }
  CStringT& Trim(Ch c) { return TrimRight(c), TrimLeft(c); }
  CStringT& Trim(const Ch* set) { return TrimRight(set), TrimLeft(set); }
  CStringT& TrimLeft() { return TrimLeft(Whitespace()); }
  CStringT& TrimLeft(Ch c) { Ch set[2] = {c, 0}; return TrimLeft(set); }
  // If the whole text is in the set, the search gives npos and min turns it into the size, so
  // everything is erased. The set must not be null.
  CStringT& TrimLeft(const Ch* set) { s_.erase(0, std::min(s_.find_first_not_of(set), s_.size())); return *this; }
  CStringT& TrimRight() { return TrimRight(Whitespace()); }
  CStringT& TrimRight(Ch c) { Ch set[2] = {c, 0}; return TrimRight(set); }
  CStringT& TrimRight(const Ch* set) {
    // For "ab  " the last kept character is at 1, so erasing starts at 2. With none to keep,
    // erasing starts at 0.
    std::size_t last = s_.find_last_not_of(set);
    s_.erase(last == String::npos ? 0 : last + 1);
    return *this;
  }

  CStringT& MakeUpper();
  CStringT& MakeLower();
  CStringT& MakeReverse() { s_.assign(s_.rbegin(), s_.rend()); return *this; }

  // Null compares like an empty string, and the equality operators that take a pointer inherit
  // this.
  int Compare(const Ch* other) const { return s_.compare(other ? other : EmptyText()); }
  int CompareNoCase(const Ch* other) const;

  CStringT& operator+=(const CStringT& more) { s_ += more.s_; return *this; }
  CStringT& operator+=(const Ch* more) { if (more) s_ += more; return *this; }
  CStringT& operator+=(Ch c) { s_ += c; return *this; }
  // Converts to this string's width first, then appends; null adds nothing.
  CStringT& operator+=(const YCHAR* more) { return *this += CStringT(more); }

  // The pointer and character overloads match such operands exactly, so the implicit conversion to
  // const Ch* does not compete with them.
  friend CStringT operator+(const CStringT& a, const CStringT& b) { CStringT r(a); return r += b; }
  friend CStringT operator+(const CStringT& a, const Ch* b) { CStringT r(a); return r += b; }
  friend CStringT operator+(const Ch* a, const CStringT& b) { CStringT r(a); return r += b; }
  friend CStringT operator+(const CStringT& a, Ch b) { CStringT r(a); return r += b; }
  friend CStringT operator+(Ch a, const CStringT& b) { CStringT r(a); return r += b; }

  friend bool operator==(const CStringT& a, const CStringT& b) { return a.s_ == b.s_; }
  // Needed beside the two-string form: with a literal on one side, that form and the built-in
  // pointer comparison would be ambiguous.
  friend bool operator==(const CStringT& a, const Ch* b) { return a.Compare(b) == 0; }
  friend bool operator==(const Ch* a, const CStringT& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CStringT& a, const CStringT& b) { return a.s_ != b.s_; }
  friend bool operator!=(const CStringT& a, const Ch* b) { return a.Compare(b) != 0; }
  friend bool operator!=(const Ch* a, const CStringT& b) { return b.Compare(a) != 0; }
  friend bool operator<(const CStringT& a, const CStringT& b) { return a.s_ < b.s_; }
  friend bool operator>(const CStringT& a, const CStringT& b) { return a.s_ > b.s_; }
  friend bool operator<=(const CStringT& a, const CStringT& b) { return a.s_ <= b.s_; }
  friend bool operator>=(const CStringT& a, const CStringT& b) { return a.s_ >= b.s_; }

 private:
  static const Ch* EmptyText() { static const Ch empty[1] = {0}; return empty; }
  static const Ch* Whitespace();
  // Maps npos to none, which is -1 for searches and the length for the Span functions.
  static int Pos(std::size_t pos, int none = -1) { return pos == String::npos ? none : static_cast<int>(pos); }
  // Only Format should call this, since its arguments must already have been reduced by FormatArg.
  void FormatRaw(const Ch* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
  }

  String s_;
};

// Keeps including files from instantiating the class themselves; they link to the instantiations
// in String.cpp.
extern template class CStringT<char>;
extern template class CStringT<wchar_t>;

// ATL-shaped conversion helpers: CW2A(wide) / CA2W(narrow), optionally with a code
// page (CP_UTF8); each holds its converted text for the full expression.
template <typename To, typename From>
class CTextConversion {
 public:
  explicit CTextConversion(const From* text, UINT codePage = CP_ACP) {
    // Null input leaves the text empty, so the operators still return a valid pointer.
    if (!text) return;
    std::basic_string_view<From> view(text);
    if constexpr (std::is_same_v<To, From>) {
      text_.assign(view);
    } else if constexpr (std::is_same_v<To, wchar_t>) {
      // Any code page other than CP_UTF8 is handled as GBK.
      text_ = codePage == CP_UTF8 ? plat::Utf8ToWide(view) : plat::GbkToWide(view);
    } else {
      text_ = codePage == CP_UTF8 ? plat::WideToUtf8(view) : plat::WideToGbk(view);
    }
  }
  operator const To*() const { return text_.c_str(); }
  // Writes through this pointer change only the converted copy, never the source text.
  operator To*() { return text_.data(); }

 private:
  std::basic_string<To> text_;
};
using CW2A = CTextConversion<char, wchar_t>;
using CA2W = CTextConversion<wchar_t, char>;
using CT2A = CW2A;
using CA2T = CA2W;
using CW2T = CTextConversion<wchar_t, wchar_t>;
using CT2W = CW2T;
using CW2CT = CW2T;
using CA2CT = CA2W;
using CT2CA = CW2A;
