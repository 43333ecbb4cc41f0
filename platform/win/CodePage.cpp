/*
 * Converts text between GBK, UTF-8 and wchar_t, and builds on that the size-limited copies and the
 * two Win32 conversion calls. Conversions go through Convert, which takes and returns raw bytes
 * even for wide text; it tries a plain ASCII pass first and uses iconv for the rest. The string
 * helpers substitute what cannot be converted and report it through `ok`, while the Win32 calls
 * either substitute or fail, and signal failure as 0 with a last error. The iconv handles are kept
 * per thread and reset before each use.
 */
#include "platform/win/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "platform/win/Error.h"

namespace plat {
namespace {

// The values index the converter table, so kCount must stay last.
enum class Charset { kGbk, kUtf8, kWide, kCount };

const char* IconvName(Charset charset) {
  switch (charset) {
    case Charset::kGbk: return "CP936";
    case Charset::kUtf8: return "UTF-8";
    default: return "WCHAR_T";
  }
}

// Bytes skipped past an unconvertible unit of the source.
std::size_t UnitSize(Charset charset) { return charset == Charset::kWide ? sizeof(wchar_t) : 1; }

// One converter per direction and thread: iconv_t keeps shift state and is not
// safe to share between threads.
class ThreadConverters {
 public:
  ~ThreadConverters() {
    for (iconv_t cd : table_)
      if (cd != kNone) iconv_close(cd);
  }
  // Opens the converter for a direction on first use and then reuses it; GBK to wide, for example,
  // is slot 0 * 3 + 2 = 2. A failed open leaves kNone in the slot, so the next call tries again.
  iconv_t Get(Charset from, Charset to) {
    iconv_t& cd = table_[static_cast<int>(from) * kCount + static_cast<int>(to)];
    if (cd == kNone) cd = iconv_open(IconvName(to), IconvName(from));
    // Clears state that an earlier conversion, perhaps one that stopped midway, left in the
    // handle.
    if (cd != kNone) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
  }

 private:
  static constexpr int kCount = static_cast<int>(Charset::kCount);
  inline static const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  // Needs one kNone per slot, nine for three charsets: a slot left out would be null, which Get
  // would take for an open converter.
  std::array<iconv_t, kCount * kCount> table_{kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
};

thread_local ThreadConverters t_converters;

// Converts `size` bytes of `from` text into `out` as `to` bytes. Units that cannot be
// converted are replaced by `replacement`, or fail the whole conversion when it is null.
// Returns false when anything was unconvertible (out is then complete only with a replacement).
// Plain ASCII reads the same in every charset here: widened or narrowed without iconv.
bool ConvertAscii(Charset from, Charset to, const void* input, std::size_t size, std::string& out) {
  if (from == Charset::kWide) {
    const auto* wide = static_cast<const wchar_t*>(input);
    std::size_t count = size / sizeof(wchar_t);
    if (size % sizeof(wchar_t) != 0 || to == Charset::kWide) return false;
    // The unsigned cast turns a negative wchar_t into a large value, so it fails the ASCII test
    // too.
    for (std::size_t i = 0; i < count; ++i)
      if (static_cast<std::uint32_t>(wide[i]) >= 0x80) return false;
    out.assign(wide, wide + count);
    return true;
  }
  const auto* bytes = static_cast<const unsigned char*>(input);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] >= 0x80) return false;
  if (to != Charset::kWide) {
    out.assign(reinterpret_cast<const char*>(bytes), size);
    return true;
  }
  // `out` holds bytes, so wide text is stored as the raw memory of its wchar_t units.
  std::wstring wide(bytes, bytes + size);
  out.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
  return true;
}

// Runs iconv until the input is used up, stepping over what it rejects. With the replacement "?",
// the UTF-8 bytes 41 FF 42 going to GBK become "A?B" and the result is false; with a null
// replacement the call returns at FF and `out` holds no finished text.
bool Convert(Charset from, Charset to, const void* input, std::size_t size, std::string& out,
             const std::string* replacement) {
  out.clear();
  if (size == 0 || ConvertAscii(from, to, input, size, out)) return true;
  iconv_t cd = t_converters.Get(from, to);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = const_cast<char*>(static_cast<const char*>(input));
  std::size_t inLeft = size;
  bool clean = true;
  out.resize(size * 4 + 16);
  std::size_t used = 0;
  while (inLeft > 0) {
    char* outPtr = out.data() + used;
    std::size_t outLeft = out.size() - used;
    std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft;
    if (rc != static_cast<std::size_t>(-1)) {
      // Non-reversible conversions are counted in rc; iconv has already substituted.
      if (rc > 0) clean = false;
      continue;
    }
    // iconv has advanced `in`, and `used` covers what it wrote, so after growing the loop resumes
    // where it stopped. outPtr is taken afresh each round because resize may move the buffer.
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ: invalid or unmappable unit; EINVAL: the text ends inside a character.
    clean = false;
    if (!replacement) return false;
    if (out.size() - used < replacement->size()) out.resize(out.size() * 2 + replacement->size());
    std::memcpy(out.data() + used, replacement->data(), replacement->size());
    used += replacement->size();
    // A wide tail shorter than one wchar_t is skipped only to its end, so inLeft cannot wrap below
    // zero.
    std::size_t skip = std::min(UnitSize(from), inLeft);
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  return clean;
}

// The text is already in the target's bytes, ready for Convert to copy in; the wide one is
// therefore the memory of a single wchar_t.
const std::string& Replacement(Charset to) {
  static const std::string gbk = "?";
  static const std::string utf8 = "\xEF\xBF\xBD";
  static const std::string wide = [] {
    wchar_t c = 0xFFFD;
    return std::string(reinterpret_cast<const char*>(&c), sizeof c);
  }();
  switch (to) {
    case Charset::kGbk: return gbk;
    case Charset::kUtf8: return utf8;
    default: return wide;
  }
}

std::string ConvertLossy(Charset from, Charset to, const void* input, std::size_t size, bool* ok) {
  std::string out;
  bool clean = Convert(from, to, input, size, out, &Replacement(to));
  if (ok) *ok = clean;
  return out;
}

std::wstring ToWide(const std::string& bytes) {
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// The system code pages all mean GBK here, whatever the process locale. An unknown page leaves
// *charset unset, so callers test the result before using it.
bool NarrowCharset(UINT codePage, Charset* charset) {
  switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case CP_GBK: *charset = Charset::kGbk; return true;
    case CP_UTF8: *charset = Charset::kUtf8; return true;
    default: return false;
  }
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

std::wstring GbkToWide(std::string_view gbk, bool* ok) {
  return ToWide(ConvertLossy(Charset::kGbk, Charset::kWide, gbk.data(), gbk.size(), ok));
}
std::string WideToGbk(std::wstring_view wide, bool* ok) {
  return ConvertLossy(Charset::kWide, Charset::kGbk, wide.data(), wide.size() * sizeof(wchar_t), ok);
}
std::wstring Utf8ToWide(std::string_view utf8, bool* ok) {
  return ToWide(ConvertLossy(Charset::kUtf8, Charset::kWide, utf8.data(), utf8.size(), ok));
}
std::string WideToUtf8(std::wstring_view wide, bool* ok) {
  return ConvertLossy(Charset::kWide, Charset::kUtf8, wide.data(), wide.size() * sizeof(wchar_t), ok);
}
std::string GbkToUtf8(std::string_view gbk, bool* ok) {
  return ConvertLossy(Charset::kGbk, Charset::kUtf8, gbk.data(), gbk.size(), ok);
}
std::string Utf8ToGbk(std::string_view utf8, bool* ok) {
  return ConvertLossy(Charset::kUtf8, Charset::kGbk, utf8.data(), utf8.size(), ok);
}

// Finds the longest prefix within maxBytes that does not split a two-byte character. It walks from
// the start because a byte alone does not show whether it is a lead or a trail. For "A" plus one
// two-byte character and maxBytes 2 it returns 1. A lead byte that ends the text counts as one
// byte.
std::size_t GbkPrefixLength(std::string_view gbk, std::size_t maxBytes) {
  std::size_t end = 0;
  while (end < gbk.size()) {
    auto lead = static_cast<unsigned char>(gbk[end]);
    std::size_t width = (lead >= 0x81 && lead <= 0xFE && end + 1 < gbk.size()) ? 2 : 1;
    if (end + width > maxBytes) break;
    end += width;
  }
  return end;
}

// `size` includes the terminator. Copying "ab" plus a two-byte character into 4 bytes leaves room
// for 3, so "ab" is written and the result is false, meaning the text was cut.
bool CopyGbk(char* target, std::size_t size, std::string_view gbk) {
  // Without this, size - 1 would wrap to a huge limit; there is no room even for a terminator.
  if (size == 0) return gbk.empty();
  std::size_t n = GbkPrefixLength(gbk, size - 1);
  std::memcpy(target, gbk.data(), n);
  target[n] = '\0';
  return n == gbk.size();
}

bool CopyText(char* target, std::size_t size, std::wstring_view wide) { return CopyGbk(target, size, WideToGbk(wide)); }

bool CopyText(wchar_t* target, std::size_t size, std::wstring_view wide) {
  if (size == 0) return wide.empty();
  std::size_t n = std::min(wide.size(), size - 1);
  std::wmemcpy(target, wide.data(), n);
  target[n] = L'\0';
  return n == wide.size();
}

}  // namespace plat

using plat::Charset;

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wideChar,
                        int cchWideChar) {
  Charset from;
  if (!plat::NarrowCharset(codePage, &from) || !multiByte || cbMultiByte == 0 || cbMultiByte < -1 ||
      cchWideChar < 0 || (cchWideChar > 0 && !wideChar))
    return plat::Fail(ERROR_INVALID_PARAMETER);
  // With -1 the terminator is converted and counted as well, so "AB" gives 3. With an explicit
  // count none is added.
  std::size_t size = cbMultiByte == -1 ? std::strlen(multiByte) + 1 : static_cast<std::size_t>(cbMultiByte);
  std::string out;
  // The null replacement makes one unconvertible byte fail the whole call, before the caller's
  // buffer is touched.
  if (!plat::Convert(from, Charset::kWide, multiByte, size, out, nullptr))
    return plat::Fail(ERROR_NO_UNICODE_TRANSLATION);
  std::size_t count = out.size() / sizeof(wchar_t);
  // A capacity of zero asks only for the size needed.
  if (cchWideChar == 0) return static_cast<int>(count);
  if (count > static_cast<std::size_t>(cchWideChar)) return plat::Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(wideChar, out.data(), out.size());
  return static_cast<int>(count);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar, LPSTR multiByte,
                        int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  Charset to;
  if (!plat::NarrowCharset(codePage, &to) || !wideChar || cchWideChar == 0 || cchWideChar < -1 ||
      cbMultiByte < 0 || (cbMultiByte > 0 && !multiByte))
    return plat::Fail(ERROR_INVALID_PARAMETER);
  if (to == Charset::kUtf8 && (defaultChar || usedDefaultChar)) return plat::Fail(ERROR_INVALID_PARAMETER);
  std::size_t count = cchWideChar == -1 ? std::wcslen(wideChar) + 1 : static_cast<std::size_t>(cchWideChar);
  std::string replacement = plat::Replacement(to);
  // Only the first byte of defaultChar is used; a null or empty one keeps "?".
  if (to == Charset::kGbk && defaultChar && *defaultChar) replacement.assign(1, *defaultChar);
  bool strict = to == Charset::kUtf8 && (flags & WC_ERR_INVALID_CHARS);
  std::string out;
  bool clean = plat::Convert(Charset::kWide, to, wideChar, count * sizeof(wchar_t), out, strict ? nullptr : &replacement);
  if (strict && !clean) return plat::Fail(ERROR_NO_UNICODE_TRANSLATION);
  // With a capacity of zero both this check and the copy are skipped, and the needed byte count is
  // returned.
  if (cbMultiByte != 0 && out.size() > static_cast<std::size_t>(cbMultiByte))
    return plat::Fail(ERROR_INSUFFICIENT_BUFFER);
  if (cbMultiByte != 0) std::memcpy(multiByte, out.data(), out.size());
  // A non-null pointer gets here only for GBK, since UTF-8 refused it above. It is set on a size
  // query too, but not when the buffer is too small.
  if (usedDefaultChar) *usedDefaultChar = clean ? FALSE : TRUE;
  return static_cast<int>(out.size());
}
