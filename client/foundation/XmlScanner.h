#pragma once
// Token scanning of XML text, shared by the document's parse, its data reading and the
// search for a declared encoding. Offsets count characters from the start of the text.
#include <cwchar>
#include <string>

namespace xmlscan {

enum TokenKind {
  kEnd = -2,
  kError = -1,
  kEndTag = 0,
  kStartTag = 1,
  kText = 2,
  kWhitespace = 4,
  kCData = 8,
  kProcessingInstruction = 16,
  kComment = 32,
  kDoctype = 64,
};

struct Token {
  int kind = kEnd;
  int start = 0;
  int length = 0;
  bool emptyTag = false;  // start tag closed by "/>"
  int nameStart = 0;      // tags: the name's offset and length
  int nameLength = 0;
  int matchLength = 0;    // start tags: the name's length as TagNameLength reads it
  // Errors: the words of an "Incorrect ..." message, or the kind that was left
  // unterminated (words null).
  const wchar_t* words = nullptr;
  int unterminatedKind = 0;
};

// The message of an error token.
std::wstring ErrorMessage(const Token& token);

inline bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

// Offset of the first "<" in text[pos, end), or end.
inline int FindLt(const wchar_t* text, int pos, int end) {
  // Short runs (line breaks, most element data) are cheaper to walk than to hand to wmemchr.
  int shortEnd = end - pos > 32 ? pos + 32 : end;
  while (pos < shortEnd && text[pos] != L'<') ++pos;
  if (pos < shortEnd || pos == end) return pos;
  const wchar_t* lt = std::wmemchr(text + pos, L'<', static_cast<std::size_t>(end - pos));
  return lt ? static_cast<int>(lt - text) : end;
}

// The token at `pos` of text[0, end).
void ScanToken(const wchar_t* text, int pos, int end, Token& token);

// Length of the tag name that starts at `pos` (the run up to whitespace or one of
// < > = \ / ? ! " ' ;).
int TagNameLength(const wchar_t* text, int pos, int end);

// True when `given` begins with text[pos, pos + length) and ends there or continues
// with a space, "=", "/", "[" or "]".
bool NameMatches(const wchar_t* text, int pos, int length, const wchar_t* given);
// The same for a given name that is not terminated.
bool NameMatches(const wchar_t* text, int pos, int length, const wchar_t* given, int givenLength);

// The value of attribute `name` (A-Z compared without case) in the start tag
// text[start, start + length); false when absent.
bool FindAttribute(const wchar_t* text, int start, int length, const wchar_t* name, std::wstring& value);

bool EqualNoCase(const wchar_t* a, int length, const wchar_t* b);

}  // namespace xmlscan
