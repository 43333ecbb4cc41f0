// Adding, changing and removing elements of XmlDocument, and the escaping of text.
#include <cstdint>
#include <cwchar>
#include <string>
#include <type_traits>
#include <vector>

#include "XmlDocument.h"
#include "XmlScanner.h"

namespace {

// Deciding what may continue a reference name after its first character; EscapeTo uses it to find
// where the name ends. Everything from 128 up is accepted without a finer check.
bool IsNameChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
         c == L'.' || c == L':' || c == L'_' || c >= 128;
}

// "#" counts as a start so that numeric references such as "&#65;" pass EscapeTo's test along with
// named ones; digits, "-" and "." may only follow.
bool IsNameStart(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'#' || c == L'_' || c == L':' || c >= 128;
}

// Valid only for characters below 64, since a larger shift of a 64-bit value is undefined;
// EscapeTo tests the range before it shifts.
constexpr uint64_t Bit(wchar_t c) { return uint64_t{1} << c; }
constexpr uint64_t kAlwaysEscaped = Bit(L'<') | Bit(L'>') | Bit(L'&');
constexpr uint64_t kQuotes = Bit(L'\'') | Bit(L'"');

}  // namespace

std::wstring XmlDocument::Escape(const wchar_t* text, int flags) {
  std::wstring out;
  if (!text) return out;
  std::size_t length = std::wcslen(text);
  out.reserve(length + length / 10 + 7);
  EscapeTo(out, text, length, flags);
  return out;
}

// Copies unescaped stretches in one append each and writes entities between them. Quotes are
// escaped only with MNF_ESCAPEQUOTES; existing text in `out` is kept, which lets AddElem build a
// whole element in one buffer.
void XmlDocument::EscapeTo(std::wstring& out, const wchar_t* text, std::size_t length, int flags) {
  // The characters to escape all lie below 64, so one mask tests them.
  const uint64_t escaped = kAlwaysEscaped | ((flags & MNF_ESCAPEQUOTES) ? kQuotes : 0);
  std::size_t run = 0;  // start of the characters not copied yet
  for (std::size_t i = 0; i < length; ++i) {
    auto u = static_cast<std::make_unsigned_t<wchar_t>>(text[i]);
    // The range test must come first: it keeps the shift below 64 and lets larger characters
    // through unescaped.
    if (u >= 64 || !((escaped >> u) & 1)) continue;
    out.append(text + run, i - run);
    run = i + 1;
    switch (text[i]) {
      case L'<': out.append(L"&lt;", 4); break;
      case L'>': out.append(L"&gt;", 4); break;
      case L'\'': out.append(L"&apos;", 6); break;
      case L'"': out.append(L"&quot;", 6); break;
      default: {  // "&"
        // With MNF_WITHREFS, "&lt;" stays "&lt;"; without it the same input becomes "&amp;lt;". An
        // "&" with no name or no closing ";" is escaped in both cases.
        if (flags & MNF_WITHREFS) {
          // A well-formed reference is kept as it is.
          std::size_t j = i + 1;
          if (j < length && IsNameStart(text[j])) {
            ++j;
            while (j < length && IsNameChar(text[j])) ++j;
            if (j < length && text[j] == L';') {
              out.append(text + i, j - i + 1);
              // Moves past the whole reference; the loop's increment then continues after the ";",
              // where the next run also begins.
              i = j;
              run = j + 1;
              break;
            }
          }
        }
        out.append(L"&amp;", 5);
        break;
      }
    }
  }
  out.append(text + run, length - run);
}

std::wstring XmlDocument::WrapCData(const wchar_t* text) {
  std::wstring out;
  WrapCDataTo(out, text);
  return out;
}

// A CDATA section cannot contain "]]>", so each one is split over two sections: "a]]>b" becomes
// "<![CDATA[a]]]]><![CDATA[>b]]>". Null text gives an empty section.
void XmlDocument::WrapCDataTo(std::wstring& out, const wchar_t* text) {
  out.append(L"<![CDATA[", 9);
  if (text) {
    const wchar_t* from = text;
    for (const wchar_t* at; (at = std::wcsstr(from, L"]]>")) != nullptr; from = at + 3)
      out.append(from, static_cast<std::size_t>(at - from)).append(L"]]]]><![CDATA[>", 15);
    out.append(from);
  }
  out.append(L"]]>", 3);
}

// Changes the text only. The caller must bring the records in line afterwards, through Adjust and
// the lengths it sets itself. A cut that does not lengthen the text stays in the existing buffer.
void XmlDocument::ReplaceText(int offset, int length, const std::wstring& text) {
  const std::size_t at = static_cast<std::size_t>(offset);
  const std::size_t cut = static_cast<std::size_t>(length);
  std::size_t newSize = m_strDoc.size() - cut + text.size();
  if (newSize <= m_strDoc.capacity()) {
    m_strDoc.replace(at, cut, text);
    return;
  }
  // Grown into a fresh buffer of exactly the new length plus half plus 128, with the
  // change made while copying: reserve() on the old string would round up to twice its
  // capacity and copy the text a second time to open the gap.
  std::wstring grown;
  grown.reserve(newSize + newSize / 2 + 128);
  grown.append(m_strDoc, 0, at).append(text).append(m_strDoc, at + cut, std::wstring::npos);
  m_strDoc.swap(grown);
}

// Links a record into its parent's child list after iPosBefore, or as first child when that is 0.
// iPosBefore must already be a child of iPosParent. The first child's iElemPrev names the last
// child, so appending needs no walk, but each change at either end must maintain it.
void XmlDocument::LinkElem(int iPosParent, int iPosBefore, int iPos) {
  XmlElemPos& e = Elem(iPos);
  XmlElemPos& parent = Elem(iPosParent);
  e.iElemParent = iPosParent;
  e.SetLevel(iPosParent ? parent.Level() + 1 : 0);
  e.nFlags &= ~MNF_FIRST;
  if (iPosBefore) {
    XmlElemPos& before = Elem(iPosBefore);
    e.iElemPrev = iPosBefore;
    e.iElemNext = before.iElemNext;
    if (before.iElemNext)
      Elem(before.iElemNext).iElemPrev = iPos;
    else
      Elem(parent.iElemChild).iElemPrev = iPos;  // the new last child
    before.iElemNext = iPos;
  } else {
    int oldFirst = parent.iElemChild;
    e.iElemNext = oldFirst;
    if (oldFirst) {
      // The new first child takes over the link to the last child. With a single old child that
      // link pointed to itself, so it correctly names the old child as last.
      e.iElemPrev = Elem(oldFirst).iElemPrev;
      Elem(oldFirst).iElemPrev = iPos;
      Elem(oldFirst).nFlags &= ~MNF_FIRST;
    } else {
      // An only child is its own last child.
      e.iElemPrev = iPos;
    }
    parent.iElemChild = iPos;
    e.nFlags |= MNF_FIRST;
  }
}

// Takes the record out of the sibling list but leaves iElemParent and iElemChild, so MarkUnused
// can still reach the subtree. Callers that need the neighbours must read them first, as both
// sibling links are cleared.
void XmlDocument::UnlinkElem(int iPos) {
  XmlElemPos& e = Elem(iPos);
  XmlElemPos& parent = Elem(e.iElemParent);
  if (parent.iElemChild == iPos) {
    parent.iElemChild = e.iElemNext;
    if (e.iElemNext) {
      // Hands the last-child link to the new first child. With children A and B, A's link names B,
      // so after removing A, B points to itself.
      Elem(e.iElemNext).iElemPrev = e.iElemPrev;
      Elem(e.iElemNext).nFlags |= MNF_FIRST;
    }
  } else {
    Elem(e.iElemPrev).iElemNext = e.iElemNext;
    if (e.iElemNext)
      Elem(e.iElemNext).iElemPrev = e.iElemPrev;
    else
      Elem(parent.iElemChild).iElemPrev = e.iElemPrev;
  }
  e.iElemNext = 0;
  e.iElemPrev = 0;
}

// Shifts the start of every element after iPos's subtree in document order and changes
// the length of each of iPos's ancestors (the document included) by `shift`.
void XmlDocument::Adjust(int iPos, int shift) {
  // iPos must be linked, because the walk follows its sibling and parent links. In
  // "<r><a/><b/></r>", giving a the data "x" grows the text by 4: b moves from 7 to 11 and r's
  // length goes from 15 to 19. The record of iPos itself is left to the caller.
  if (shift == 0) return;
  std::vector<int>& pending = m_pending;
  pending.clear();
  for (int node = iPos; node; node = Elem(node).iElemParent) {
    for (int s = Elem(node).iElemNext; s; s = Elem(s).iElemNext) pending.push_back(s);
    // An explicit stack visits the later siblings' subtrees, so deep nesting uses no call stack.
    while (!pending.empty()) {
      int n = pending.back();
      pending.pop_back();
      Elem(n).nStart += shift;
      for (int c = Elem(n).iElemChild; c; c = Elem(c).iElemNext) pending.push_back(c);
    }
    if (Elem(node).iElemParent) Elem(Elem(node).iElemParent).nLength += shift;
  }
  // The loop stops before record 0, so the document's length is changed here.
  Elem(0).nLength += shift;
}

// Flags the subtree's records without giving them back: m_iPosFree stays, so an old index still
// reaches its record and SetDataAt can refuse it by MNF_DELETED.
void XmlDocument::MarkUnused(int iPos) {
  std::vector<int>& pending = m_pending;
  pending.assign(1, iPos);
  while (!pending.empty()) {
    int n = pending.back();
    pending.pop_back();
    for (int c = Elem(n).iElemChild; c; c = Elem(c).iElemNext) pending.push_back(c);
    Elem(n).nFlags |= MNF_DELETED;
  }
}

// Places `text` under iPosParent relative to iPosRel (0: none) as the flags say; on
// return iPosRel is the previous sibling to link after (0: first child), offset where the
// text went and shift how much the document grew.
bool XmlDocument::InsertNew(int iPosParent, int& iPosRel, std::wstring& text, int flags, int& offset, int& shift) {
  const int docLength = static_cast<int>(m_strDoc.size());
  XmlElemPos& parent = Elem(iPosParent);
  bool lines = !(flags & MNF_WITHNOLINES);
  std::wstring& insert = text;
  if (lines && !(flags & MNF_REPLACE)) insert.append(L"\r\n", 2);

  if (!iPosRel && iPosParent && parent.IsEmptyElement()) {
    // "<p/>" or "<p>" without end tag becomes "<p>", the text and "</p>".
    const std::size_t nameLength = static_cast<std::size_t>(xmlscan::TagNameLength(m_strDoc.c_str(), parent.nStart + 1, docLength));
    std::wstring& middle = insert;
    // Adding "<q/>" to "<p/>" makes the inserted text ">\r\n<q/>\r\n</p", 12 characters in place
    // of "/". The old final ">" now closes the end tag. The start tag is 3 long, the child lies at
    // 5 and the shift is 11.
    middle.insert(0, lines ? L">\r\n" : L">");
    middle.append(L"</", 2).append(m_strDoc, static_cast<std::size_t>(parent.nStart + 1), nameLength);
    bool emptyTag = !(parent.nFlags & MNF_NONENDED);
    int at = parent.nStart + parent.nLength - 1;  // the final ">"
    if (emptyTag) {
      at -= 1;  // the "/" before it
      ReplaceText(at, 1, middle);
      parent.SetStartTagLen(at + 1 - parent.nStart);
      shift = static_cast<int>(middle.size()) - 1;
    } else {
      ReplaceText(at, 0, middle);
      parent.nFlags &= ~MNF_NONENDED;
      shift = static_cast<int>(middle.size());
    }
    parent.SetEndTagLen(static_cast<int>(nameLength) + 3);
    offset = at + 1 + (lines ? 2 : 0);
    iPosRel = 0;  // an element without content has no children
    return true;
  }

  if (iPosRel) {
    const XmlElemPos& rel = Elem(iPosRel);
    offset = (flags & MNF_INSERT) ? rel.nStart : rel.StartAfter();
  } else if (iPosParent == 0) {
    offset = (flags & (MNF_INSERT | MNF_REPLACE)) ? 0 : docLength;
  } else {
    offset = (flags & (MNF_INSERT | MNF_REPLACE)) ? parent.StartContent() : parent.StartContent() + parent.ContentLen();
  }
  // Moves the insertion point over white space up to the next tag, so existing line breaks stay
  // before the new element and its own follows it. If other text comes first, the point stays put,
  // leaving that text's leading space intact.
  if (!(flags & (MNF_WITHNOLINES | MNF_REPLACE))) {
    int i = offset;
    while (i < docLength && xmlscan::IsSpace(m_strDoc[static_cast<std::size_t>(i)])) ++i;
    if (i == docLength || m_strDoc[static_cast<std::size_t>(i)] == L'<') offset = i;
  }
  int before;  // previous sibling for linking
  if (flags & MNF_INSERT) {
    // The first child's iElemPrev is the last child, so inserting before the first must yield 0
    // instead of that link.
    before = iPosRel ? (Elem(iPosParent).iElemChild == iPosRel ? 0 : Elem(iPosRel).iElemPrev) : 0;
  } else {
    // With no relative position the element goes last, and the last child is found through the
    // first one's iElemPrev.
    before = iPosRel ? iPosRel : (Elem(iPosParent).iElemChild ? Elem(Elem(iPosParent).iElemChild).iElemPrev : 0);
  }
  iPosRel = before;

  if (iPosParent && !iPosRel && parent.ContentLen() == 0 && !(flags & MNF_REPLACE)) {
    // Start and end tag with nothing between.
    if (lines) insert.insert(0, L"\r\n", 2);
    offset = parent.StartContent();
    ReplaceText(offset, 0, insert);
    shift = static_cast<int>(insert.size());
    offset += lines ? 2 : 0;
    return true;
  }
  if (flags & MNF_REPLACE) {
    // Swaps the entire content between the tags. The shift is negative when the new content is
    // shorter: "abc" replaced by "x" gives -2.
    int contentStart = iPosParent ? parent.StartContent() : 0;
    int contentLength = iPosParent ? parent.ContentLen() : docLength;
    ReplaceText(contentStart, contentLength, insert);
    offset = contentStart;
    shift = static_cast<int>(insert.size()) - contentLength;
    return true;
  }
  ReplaceText(offset, 0, insert);
  shift = static_cast<int>(insert.size());
  return true;
}

// Adds after the current element, or after the current child with MNF_CHILD; MNF_INSERT places it
// before instead. Without a relative position it goes to the end or the start of the parent's
// content. Each refusal comes before the first change, so false leaves document and positions as
// they were.
bool XmlDocument::AddElem(const wchar_t* name, const wchar_t* value, int flags) {
  if (!name || !name[0]) return false;
  bool child = (flags & MNF_CHILD) != 0;
  if (child && !m_iPos) return false;
  bool hasValue = value && value[0];
  if ((flags & MNF_WITHNOEND) && hasValue) return false;
  int iPosParent = child ? m_iPos : m_iPosParent;
  int iPosRel = child ? m_iPosChild : m_iPos;
  if (m_strDoc.size() > kMaxDocLength / 2) return false;

  const std::size_t nameLength = std::wcslen(name);
  int L = static_cast<int>(nameLength);
  // Built in a buffer the document keeps, so adding an element allocates nothing.
  std::wstring& text = m_elemText;
  text.clear();
  text.append(L"<", 1).append(name, nameLength);
  int startTag, endTag, noEnd = 0;
  if (hasValue) {
    text.append(L">", 1);
    if (flags & MNF_WITHCDATA)
      WrapCDataTo(text, value);
    else
      EscapeTo(text, value, std::wcslen(value), flags);
    text.append(L"</", 2).append(name, nameLength).append(L">", 1);
    startTag = L + 2;
    endTag = L + 3;
  } else if (flags & MNF_WITHNOEND) {
    text.append(L">", 1);
    startTag = L + 2;
    endTag = 0;
    noEnd = MNF_NONENDED;
  } else {
    text.append((flags & MNF_WITHXHTMLSPACE) ? L" />" : L"/>");
    startTag = static_cast<int>(text.size());
    endTag = 0;
  }
  // The lengths must fit their packed fields. An end tag of at most 1,023 characters limits the
  // name of an element with a value to 1,020.
  if (startTag > XmlElemPos::kMaxStartTag || endTag > XmlElemPos::kMaxEndTag) return false;

  // Taken before any record reference is held, because growing the index may reallocate the last
  // segment and leave such references dangling.
  int iPos = NewRecord();
  int offset = 0, shift = 0;
  // Measured before InsertNew, which adds line breaks and possibly the parent's tag text to the
  // same buffer; those are not part of this element.
  const int elemLength = static_cast<int>(text.size());
  InsertNew(iPosParent, iPosRel, text, flags & ~MNF_REPLACE, offset, shift);
  XmlElemPos& e = Elem(iPos);
  e.nStart = offset;
  e.nLength = elemLength;
  e.SetStartTagLen(startTag);
  e.SetEndTagLen(endTag);
  e.nFlags |= noEnd;
  // Linking must precede Adjust, which finds the following elements and the ancestors through
  // these links. Adjust also adds the shift to the parent's length.
  LinkElem(iPosParent, iPosRel, iPos);
  Adjust(iPos, shift);

  if (child) {
    m_iPosChild = iPos;
  } else {
    m_iPos = iPos;
    m_iPosChild = 0;
  }
  m_nNodeType = m_iPos ? 1 : 0;
  return true;
}

bool XmlDocument::AddChildElem(const wchar_t* name, const wchar_t* value, int flags) {
  return AddElem(name, value, flags | MNF_CHILD);
}

bool XmlDocument::AddChildElem(const wchar_t* name, int value, int flags) {
  return AddElem(name, std::to_wstring(value).c_str(), flags | MNF_CHILD);
}

// Replaces the content of an element without children; null text empties it. Deleted records,
// unused indexes and the document itself are refused, and the three positions do not move.
bool XmlDocument::SetDataAt(int iPos, const wchar_t* text, int flags) {
  if (iPos <= 0 || iPos >= m_iPosFree) return false;
  XmlElemPos& e = Elem(iPos);
  if ((e.nFlags & MNF_DELETED) || e.iElemChild) return false;
  std::wstring content = (flags & MNF_WITHCDATA) ? WrapCData(text) : Escape(text, flags);
  // Leaves "<p/>" as it is; going on would rewrite it as "<p></p>".
  if (e.IsEmptyElement() && content.empty()) return true;
  int rel = 0, offset = 0, shift = 0;
  InsertNew(iPos, rel, content, MNF_REPLACE | MNF_WITHNOLINES, offset, shift);
  XmlElemPos& changed = Elem(iPos);
  changed.nFlags &= ~MNF_ILLDATA;
  // Adjust covers only ancestors and later elements, so the element's own length is changed here.
  changed.nLength += shift;
  Adjust(iPos, shift);
  return true;
}

// Removes the current child with its subtree, and the white space after it when a tag or the end
// of the text follows. Otherwise that space belongs to text content and stays.
bool XmlDocument::RemoveChildElem() {
  if (!m_iPosChild) return false;
  int iPos = m_iPosChild;
  const XmlElemPos& e = Elem(iPos);
  int start = e.nStart;
  int end = e.StartAfter();
  const int docLength = static_cast<int>(m_strDoc.size());
  int i = end;
  while (i < docLength && xmlscan::IsSpace(m_strDoc[static_cast<std::size_t>(i)])) ++i;
  if (i == docLength || m_strDoc[static_cast<std::size_t>(i)] == L'<') end = i;
  ReplaceText(start, end - start, std::wstring());
  // Must run while the element is still linked; UnlinkElem clears the sibling link from which
  // Adjust starts.
  Adjust(iPos, start - end);
  // Read before unlinking for the same reason. The child position falls back to the previous
  // sibling, or to 0 when the first child goes, since its iElemPrev names the last child.
  int prev = Elem(Elem(iPos).iElemParent).iElemChild == iPos ? 0 : Elem(iPos).iElemPrev;
  UnlinkElem(iPos);
  MarkUnused(iPos);
  m_iPosChild = prev;
  m_nNodeType = m_iPos ? 1 : 0;
  return true;
}
