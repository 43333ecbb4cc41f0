#pragma once
// Encodings of XML files: names to code pages, byte-order marks, conversion to and from
// the wide document text, and the encoding a text declares.
#include <cstdint>
#include <string>

namespace xmlenc {

constexpr int kAnsiCodePage = 0;
constexpr int kUtf8CodePage = 65001;
constexpr int kUtf32CodePage = 65005;  // 4-byte little-endian code points, converted here
constexpr int kUnknownCodePage = -1;   // treated as the ANSI code page

// 0 for an empty name, 65005 for "UTF-32...", else the table's page or -1.
int EncodingCodePage(const std::wstring& name);

struct ByteOrderMark {
  const unsigned char* bytes;
  int length;
  const wchar_t* encoding;
  uint32_t docFlag;
  int unitSize;
};
// The marks in the order they are tried: UTF-8, UTF-16LE, UTF-16BE.
extern const ByteOrderMark kByteOrderMarks[3];

// Bytes in the encoding's page to wide text.
std::wstring ToWide(const std::string& bytes, const std::wstring& encoding);
// Wide text to bytes; `lost` is set when a character had no representation (never for
// UTF-8).
std::string FromWide(const std::wstring& text, const std::wstring& encoding, bool& lost);

// Every byte of 0x80 or more starts a sequence the class's UTF-8 decoding accepts.
bool LooksLikeUtf8(const std::string& bytes);

// The encoding named by an XML declaration, or by an HTML meta tag's charset; empty
// when none.
std::wstring DetectDeclaredEncoding(const std::wstring& text);

}  // namespace xmlenc
