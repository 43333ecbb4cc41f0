/*
 * Cuts XML or HTML text into tokens, one per call, and reads names and attributes inside them.
 * ScanToken picks the kind from the first characters after "<" and leaves the search for the end
 * to helpers; a caller goes on at start + length until kEnd or kError. A token holds offsets and
 * no document text, so the functions that look inside it need the same unchanged buffer. Faults in
 * the text are tokens too: Unterminated and Incorrect fill them in and ErrorMessage words them.
 */
#include "XmlScanner.h"

#include <cwchar>
#include <type_traits>

namespace xmlscan {
namespace {

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

// Classes of the ASCII characters that end the scanner's name runs, looked up once per
// character in the hot loops.
enum CharClass : unsigned char {
  kEndsStartName = 1,  // whitespace, "/", ">"
  kEndsEndName = 2,    // whitespace, ">"
  kEndsTagName = 4,    // whitespace and < > = \ / ? ! " ' ;  (TagNameLength)
};

// One bit per class, so a single lookup serves three kinds of name. "/" does not end an end tag's
// name: "</a/b>" names "a/b".
constexpr auto kCharClass = [] {
  struct Table {
    unsigned char c[128] = {};
  } t;
  for (unsigned char ch : {' ', '\t', '\n', '\r'}) t.c[ch] = kEndsStartName | kEndsEndName | kEndsTagName;
  t.c['/'] = kEndsStartName | kEndsTagName;
  t.c['>'] = kEndsStartName | kEndsEndName | kEndsTagName;
  for (unsigned char ch : {'<', '=', '\\', '?', '!', '"', '\'', ';'}) t.c[ch] = kEndsTagName;
  return t;
}();

// wchar_t may be signed, so the cast turns a negative value into a large one and the range test
// keeps the index inside the table.
inline unsigned ClassOf(wchar_t c) { return static_cast<std::make_unsigned_t<wchar_t>>(c) < 128 ? kCharClass.c[c] : 0u; }

bool StartsWith(const wchar_t* text, int pos, int end, const wchar_t* what) {
  for (int i = 0; what[i]; ++i)
    if (pos + i >= end || text[pos + i] != what[i]) return false;
  return true;
}

// Offset just past the first `what` at or after pos, or -1.
int FindAfter(const wchar_t* text, int pos, int end, const wchar_t* what) {
  int n = static_cast<int>(std::wcslen(what));
  // In "<!--a-->" a search from 4 finds the terminator at 5 and returns 8.
  for (int i = pos; i + n <= end; ++i)
    if (StartsWith(text, i, end, what)) return i + n;
  return -1;
}

const wchar_t* KindName(int kind) {
  switch (kind) {
    case kStartTag: return L"Element tag";
    case kEndTag: return L"Element end tag";
    case kCData: return L"CDATA Section";
    case kProcessingInstruction: return L"Processing instruction";
    case kComment: return L"Comment";
    case kDoctype: return L"Doctype";
    // Also for -1, which ScanToken passes when the text ends before the kind is known.
    default: return L"tag";
  }
}

// words stays null from ScanToken's reset, and ErrorMessage tells the two sorts of error apart by
// it.
void Unterminated(Token& t, int kind, int end) {
  t.kind = kError;
  t.length = end - t.start;
  t.unterminatedKind = kind;
}

// An error token runs on to the next ">" (included) or "<" (excluded).
void Incorrect(Token& t, const wchar_t* text, int end, const wchar_t* words) {
  t.kind = kError;
  int start = t.start;
  // Starts behind the token's own "<": "<1a><b>" gives a length of 4, "<1 <b>" one of 3. words is
  // kept as a pointer, so it must outlive the token.
  int i = start + 1;
  while (i < end && text[i] != L'>' && text[i] != L'<') ++i;
  if (i < end && text[i] == L'>') ++i;
  t.length = i - start;
  t.words = words;
}

// End of a start tag: the first ">" outside attribute values; -1 when unterminated.
int StartTagEnd(const wchar_t* text, int pos, int end, bool& emptyTag, int nameEnd) {
  wchar_t quote = 0;
  // A quote opens a value just after "=", with spaces allowed between, so a stray quote in a name
  // or an unquoted value does not swallow the ">".
  bool afterEquals = false;
  int lastSignificant = nameEnd;  // position after which a "/" may close the tag
  for (int i = nameEnd; i < end; ++i) {
    wchar_t c = text[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
        lastSignificant = i + 1;
      }
      continue;
    }
    if (c == L'>') {
      // The slash closes the tag when it follows the name, a closing quote or whitespace. In "<a
      // href=x/>" it belongs to the value and the tag stays open.
      emptyTag = i > pos && text[i - 1] == L'/' &&
                 (i - 1 == nameEnd || i - 1 == lastSignificant || IsSpace(text[i - 2]));
      return i + 1;
    }
    if ((c == L'"' || c == L'\'') && afterEquals) {
      quote = c;
      afterEquals = false;
      continue;
    }
    if (c == L'=') {
      afterEquals = true;
    } else if (!IsSpace(c)) {
      afterEquals = false;
    }
  }
  return -1;
}

// End of a document type declaration, past nested declarations and comments.
int DoctypeEnd(const wchar_t* text, int pos, int end) {
  wchar_t quote = 0;
  for (int i = pos + 2; i < end; ++i) {
    wchar_t c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == L'"' || c == L'\'') {
      quote = c;
    } else if (c == L'>') {
      return i + 1;
    } else if (c == L'<') {
      // Nested declarations and comments are stepped over whole, as their ">" would end the
      // doctype early and an apostrophe in a comment would open a quote. In "<!DOCTYPE a
      // [<!ELEMENT a (b)>]>" the last ">" counts.
      if (StartsWith(text, i, end, L"<!--")) {
        int after = FindAfter(text, i + 4, end, L"-->");
        if (after < 0) return -1;
        i = after - 1;
      } else if (i + 2 < end && text[i + 1] == L'!' &&
                 (text[i + 2] == L'E' || text[i + 2] == L'A' || text[i + 2] == L'N')) {
        int j = i + 3;
        wchar_t q = 0;
        for (; j < end; ++j) {
          if (q) {
            if (text[j] == q) q = 0;
          } else if (text[j] == L'"' || text[j] == L'\'') {
            q = text[j];
          } else if (text[j] == L'>') {
            break;
          }
        }
        if (j >= end) return -1;
        i = j;
      }
    }
  }
  return -1;
}

}  // namespace

bool EqualNoCase(const wchar_t* a, int length, const wchar_t* b) {
  int i = 0;
  for (; i < length && b[i]; ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  // Both must end together, so a mere prefix is no match.
  return i == length && b[i] == 0;
}

std::wstring ErrorMessage(const Token& t) {
  if (t.words) return std::wstring(L"Incorrect ") + t.words + L" at offset " + std::to_wstring(t.start);
  return std::wstring(KindName(t.unterminatedKind)) + L" at offset " + std::to_wstring(t.start) + L" unterminated";
}

int TagNameLength(const wchar_t* text, int pos, int end) {
  int i = pos;
  while (i < end && !(ClassOf(text[i]) & kEndsTagName)) ++i;
  return i - pos;
}

bool NameMatches(const wchar_t* text, int pos, int length, const wchar_t* given, int givenLength) {
  // given may carry on as a path: "item" matches "item", "item[2]" and "item/x", but not "items".
  // The case must agree.
  if (givenLength < length) return false;
  for (int i = 0; i < length; ++i)
    if (given[i] != text[pos + i]) return false;
  if (givenLength == length) return true;
  wchar_t next = given[length];
  return next == L' ' || next == L'=' || next == L'/' || next == L'[' || next == L']';
}

bool NameMatches(const wchar_t* text, int pos, int length, const wchar_t* given) {
  if (!given) return false;
  // A shorter given name stops at its terminator, also where the tag name holds a NUL.
  for (int i = 0; i < length; ++i)
    if (given[i] == 0 || given[i] != text[pos + i]) return false;
  // The loop met no terminator, so given[length] is at worst the terminator itself.
  wchar_t next = given[length];
  return next == 0 || next == L' ' || next == L'=' || next == L'/' || next == L'[' || next == L']';
}

// Fills `t` in place: a token returned by value was copied through the stack in a way
// that stalled the processor on every token.
void ScanToken(const wchar_t* text, int pos, int end, Token& t) {
  // Field by field: assigning a whole temporary makes the compiler copy it through
  // overlapping stack stores and loads.
  t.kind = kEnd;
  // A caller may reuse one token, as DetectDeclaredEncoding does, so each field is reset here; an
  // old words or emptyTag would otherwise show up in the next token.
  t.start = pos;
  t.length = 0;
  t.emptyTag = false;
  t.nameStart = 0;
  t.nameLength = 0;
  t.matchLength = 0;
  t.words = nullptr;
  t.unterminatedKind = 0;
  if (pos >= end) {
    t.kind = kEnd;
    return;
  }
  if (text[pos] != L'<') {
    // Leading whitespace first: a run of only whitespace ends at "<" or the end.
    int i = pos;
    while (i < end && IsSpace(text[i])) ++i;
    if (i < end && text[i] != L'<') {
      // Leading whitespace belongs to the text token, as length counts from pos: two spaces and
      // "hi" before a "<" give 4.
      i = FindLt(text, i, end);
      t.kind = kText;
    } else {
      t.kind = kWhitespace;
    }
    t.length = i - pos;
    return;
  }
  if (pos + 1 >= end) return Unterminated(t, -1, end);
  wchar_t c = text[pos + 1];
  // Everything above the backquote may start a name, which takes in a to z and letters beyond
  // ASCII.
  if ((c >= L'A' && c <= L'Z') || c == L':' || c == L'_' || c > L'`') {
    t.kind = kStartTag;
    t.nameStart = pos + 1;
    // The name, and within it where TagNameLength would stop.
    int i = pos + 1;
    // Two lengths are kept because some characters end a name for TagNameLength alone: "<a=b>" has
    // a nameLength of 3 and a matchLength of 1.
    int matchEnd = -1;
    for (; i < end; ++i) {
      unsigned cls = ClassOf(text[i]);
      if (cls & kEndsStartName) break;
      if ((cls & kEndsTagName) && matchEnd < 0) matchEnd = i;
    }
    t.nameLength = i - t.nameStart;
    t.matchLength = (matchEnd < 0 ? i : matchEnd) - t.nameStart;
    // Tags without attributes: "<name>" and "<name/>".
    if (i < end && text[i] == L'>') {
      t.length = i + 1 - pos;
      return;
    }
    if (i + 1 < end && text[i] == L'/' && text[i + 1] == L'>') {
      t.emptyTag = true;
      t.length = i + 2 - pos;
      return;
    }
    int after = StartTagEnd(text, pos, end, t.emptyTag, i);
    if (after < 0) return Unterminated(t, kStartTag, end);
    t.length = after - pos;
    return;
  }
  if (c == L'/') {
    t.kind = kEndTag;
    t.nameStart = pos + 2;
    int i = pos + 2;
    while (i < end && !(ClassOf(text[i]) & kEndsEndName)) ++i;
    t.nameLength = i - t.nameStart;
    while (i < end && text[i] != L'>') ++i;
    if (i >= end) return Unterminated(t, kEndTag, end);
    t.length = i + 1 - pos;
    return;
  }
  // from lies behind the opening characters, so these cannot serve as the end: "<!-->" is an
  // unterminated comment.
  auto closedBy = [&](int kind, int from, const wchar_t* terminator) {
    int after = FindAfter(text, from, end, terminator);
    if (after < 0) return Unterminated(t, kind, end);
    t.kind = kind;
    t.length = after - pos;
  };
  if (c == L'?') return closedBy(kProcessingInstruction, pos + 2, L"?>");
  if (c != L'!') return Incorrect(t, text, end, L"tag name character");
  if (pos + 2 >= end) return Unterminated(t, -1, end);
  wchar_t d = text[pos + 2];
  if (d == L'-') {
    if (pos + 3 < end && text[pos + 3] == L'-') return closedBy(kComment, pos + 4, L"-->");
    // Text that stops after "<!-" is unterminated, while another character there makes it
    // incorrect.
    if (pos + 3 >= end) return Unterminated(t, kComment, end);
    return Incorrect(t, text, end, L"comment tag");
  }
  if (d == L'[') {
    if (pos + 3 >= end) return Unterminated(t, kCData, end);
    if (text[pos + 3] == L'C') return closedBy(kCData, pos + 3, L"]]>");
    return Incorrect(t, text, end, L"tag");
  }
  if (d == L'D') {
    int after = DoctypeEnd(text, pos, end);
    if (after < 0) return Unterminated(t, kDoctype, end);
    t.kind = kDoctype;
    t.length = after - pos;
    return;
  }
  if (d == L'E' || d == L'A' || d == L'N') return closedBy(kDoctype, pos + 2, L">");
  return Incorrect(t, text, end, L"! tag");
}

bool FindAttribute(const wchar_t* text, int start, int length, const wchar_t* name, std::wstring& value) {
  int end = start + length;
  // start is the "<" or whatever stands in its place; that one character is skipped unread.
  int i = start + 1;
  while (i < end && !IsSpace(text[i]) && text[i] != L'/' && text[i] != L'>') ++i;  // the tag name
  while (i < end) {
    while (i < end && (IsSpace(text[i]) || text[i] == L'/')) ++i;
    if (i >= end || text[i] == L'>') return false;
    int nameStart = i;
    while (i < end && !IsSpace(text[i]) && text[i] != L'=' && text[i] != L'>' && text[i] != L'/') ++i;
    int nameLength = i - nameStart;
    while (i < end && IsSpace(text[i])) ++i;
    // An attribute without "=" is found with an empty value. The caller's value is written on
    // success alone.
    std::wstring attrValue;
    if (i < end && text[i] == L'=') {
      ++i;
      while (i < end && IsSpace(text[i])) ++i;
      if (i < end && (text[i] == L'"' || text[i] == L'\'')) {
        wchar_t quote = text[i++];
        // Without a closing quote the value runs to the end of the range. References in it are not
        // decoded.
        int valueStart = i;
        while (i < end && text[i] != quote) ++i;
        attrValue.assign(text + valueStart, static_cast<std::size_t>(i - valueStart));
        if (i < end) ++i;
      } else {
        int valueStart = i;
        while (i < end && !IsSpace(text[i]) && text[i] != L'>') ++i;
        attrValue.assign(text + valueStart, static_cast<std::size_t>(i - valueStart));
      }
    }
    // Names match in any case, and the first of several equal ones wins.
    if (nameLength > 0 && EqualNoCase(text + nameStart, nameLength, name)) {
      value = attrValue;
      return true;
    }
    if (nameLength == 0) ++i;
  }
  return false;
}

}  // namespace xmlscan
