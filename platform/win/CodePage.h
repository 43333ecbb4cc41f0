#pragma once
// Code-page conversions. The "ANSI code page" is GBK (CP936); wide texts are wchar_t
// (UTF-32 here). Conversions run through iconv with one converter per thread, so they
// are thread-safe without any process-wide locale.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win/Types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_GBK 936
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

// Returns the number of wide characters written (or needed, when cchWideChar is 0),
// counting the terminating null when cbMultiByte is -1. 0 on failure, with GetLastError:
//  ERROR_NO_UNICODE_TRANSLATION  invalid or truncated input (always, not only with
//                                MB_ERR_INVALID_CHARS: a broken text is never half-converted);
//  ERROR_INSUFFICIENT_BUFFER     the target is too small (nothing is written);
//  ERROR_INVALID_PARAMETER       unknown code page, null pointers, bad sizes.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                        LPWSTR wideChar, int cchWideChar);

// As Windows: characters GBK cannot hold become the default character ('?' or
// *defaultChar) and set *usedDefaultChar; to UTF-8 an invalid code point becomes U+FFFD
// unless WC_ERR_INVALID_CHARS asks for failure (ERROR_NO_UNICODE_TRANSLATION).
// A too-small target fails with ERROR_INSUFFICIENT_BUFFER and is left untouched, so a
// double-byte character is never split.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                        LPSTR multiByte, int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefaultChar);

namespace plat {

// Whole-text conversions for our own code. Input that cannot be converted is replaced
// (U+FFFD in wide and UTF-8 text, '?' in GBK) and *ok, when given, is set to false;
// otherwise *ok is true. Embedded nulls are converted like any character.
std::wstring GbkToWide(std::string_view gbk, bool* ok = nullptr);
std::string WideToGbk(std::wstring_view wide, bool* ok = nullptr);
std::wstring Utf8ToWide(std::string_view utf8, bool* ok = nullptr);
std::string WideToUtf8(std::wstring_view wide, bool* ok = nullptr);
std::string GbkToUtf8(std::string_view gbk, bool* ok = nullptr);
std::string Utf8ToGbk(std::string_view utf8, bool* ok = nullptr);

// Length of the longest prefix of a GBK text that fits in maxBytes bytes without
// splitting a double-byte character.
std::size_t GbkPrefixLength(std::string_view gbk, std::size_t maxBytes);

// Copies a GBK text into a fixed char field of `size` bytes, always null-terminated,
// cut at a character boundary when it is too long. Returns false when it was cut.
bool CopyGbk(char* target, std::size_t size, std::string_view gbk);

// A wide text into a fixed field of a record's W form (as it is) or A form (as GBK),
// the same way. Returns false when it was cut.
bool CopyText(wchar_t* target, std::size_t size, std::wstring_view wide);
bool CopyText(char* target, std::size_t size, std::wstring_view wide);

}  // namespace plat
